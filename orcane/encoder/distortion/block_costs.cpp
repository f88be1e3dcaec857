/*
 * Measures how far a prediction or a reference block lies from the source, by picking the kernel
 * of the right shape and setting up its inputs. Some functions compare against a finished block in
 * a work buffer, others read the reference planes at a vector. The latter get their kernels from
 * the reference itself, and take the macroblock's position to place and limit the read.
 */
#include "orcane/encoder/distortion/block_costs.h"

#include "orcane/encoder/search/mv_cost.h"

namespace orcane {

OrcMePartSads OrcMeSadPartsBlock(const OrcMeKernels& kernels, const uint8_t* source, Block<const uint8_t> block) {
  return OrcMePartSadsOf(kernels.sadQuadrants(source, OrcPlanePair::Of(block)));
}

OrcMePartSads OrcMeSadPartsZeroMv(const OrcMeKernels& kernels, const OrcMeKernelCtx& ctx) {
  // A zero vector needs no interpolation, so the full-sample plane is read directly at the
  // partition's place.
  return OrcMeSadPartsBlock(kernels, ctx.source, {ctx.ref.plane[kPlaneFull], ctx.ref.stride});
}

OrcMeCosts<4> OrcMeSad4Mv16x16(const OrcMeKernels& kernels, const OrcMeKernelCtx& ctx,
                               const std::array<OrcMv, 4>& mvs) {
  return kernels.shape[kShape16x16].sad4(
      ctx, {ctx.FullPel(mvs[0]), ctx.FullPel(mvs[1]), ctx.FullPel(mvs[2]), ctx.FullPel(mvs[3])});
}

uint32_t OrcMeSad16x16(const OrcMeKernels& kernels, const uint8_t* source, const uint8_t* prediction) {
  return kernels.shape[kShape16x16].sad(source, MbBlock(prediction));
}

uint32_t OrcMeSatd16x16(const OrcMeKernels& kernels, const uint8_t* source, const uint8_t* prediction) {
  return kernels.shape[kShape16x16].satd(source, MbBlock(prediction));
}

uint32_t OrcMePredCost(const OrcMeBlockShapeKernels& shape, const uint8_t* source, const uint8_t* prediction,
                       const OrcMeVectorCharge& charge) {
  const uint32_t sad = shape.sad(source, MbBlock(prediction));
  // With a lambda of 0 the vector cost is not even computed, and the other fields of the charge
  // are ignored.
  return charge.lambda == 0 ? sad : sad + OrcMeMvdCost(charge.lambda, charge.mvd.x, charge.mvd.y, charge.refCode);
}

OrcMeCosts<4> OrcMeQpelQuadSad(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, const uint8_t* source) {
  return OrcMeKernelsFor(ref.simd).sadQuadrants(source, OrcMcPlanePair(ref, mb, mv));
}

uint32_t OrcMcQpelSad16x16(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, const uint8_t* source) {
  const OrcMeKernelCtx ctx = {ref.luma.At(mb.x, mb.y), source};
  // The vector is clamped for the macroblock's position before the kernel reads, which is what
  // lets callers pass any vector.
  return OrcMeKernelsFor(ref.simd).OrcMeKernelsSadQpel[kShape16x16](ctx, OrcMcClampVector(ref.picture, mb, mv));
}

OrcMeCosts<4> OrcMeSatdQpelQuadrants(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, const uint8_t* source,
                                     OrcMcBlockRect rect) {
  const auto satdQpel = OrcMeKernelsFor(ref.simd).OrcMeKernelsSatdQpel[kShape8x8];
  // Clamped once for the whole macroblock, so all quadrants are measured at the same vector.
  const OrcMv clamped = OrcMcClampVector(ref.picture, mb, mv);
  OrcMeCosts<4> costs{};
  // The rectangle must lie on multiples of 8. One with x = 8, y = 0, a width of 8 and a height of
  // 16 fills entries 1 and 3.
  for (int y = rect.y; y < rect.y + rect.height; y += 8)
    for (int x = rect.x; x < rect.x + rect.width; x += 8)
      costs[y / 8 * 2 + x / 8] = satdQpel({ref.luma.At(mb.x + x, mb.y + y), &MbBlock(source)(x, y)}, clamped);
  return costs;
}

}  // namespace orcane
