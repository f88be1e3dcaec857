/*
 * Holds the SSE2 motion estimation kernels to the portable ones and pins what both must return.
 * ShapeResults and MbResults put a kernel table's answers for one block and vector into a flat
 * vector, so that one equality covers costs and written samples alike. The noise picture behind
 * them has to pass OrcSubpelRefPrepare before a kernel reads it. Two further tests fix the order
 * of the points in the pattern searches and the scale and limits of the measures, which equality
 * between two tables cannot show.
 */
#include "orcane/encoder/distortion/block_costs.h"
#include "tests/orcane/encoder/sample_fixtures.h"

namespace orcane {
namespace {

// Everything that the kernels of one shape say about a partition and a vector.
std::vector<uint32_t> ShapeResults(const OrcMeKernels& kernels, int index, const OrcMeKernelCtx& ctx, OrcMv mv) {
  const OrcMeBlockShapeKernels& shape = kernels.shape[index];
  const uint8_t* at = ctx.FullPel(mv);
  const Block<const uint8_t> block = {at, ctx.ref.stride};
  std::vector<uint32_t> results = {shape.sad(ctx.source, block), shape.satd(ctx.source, block),
                                   shape.ssd(ctx.source, block), kernels.OrcMeKernelsSadQpel[index](ctx, mv),
                                   kernels.OrcMeKernelsSatdQpel[index](ctx, mv)};
  const auto append = [&](const auto& values) { results.insert(results.end(), std::begin(values), std::end(values)); };
  append(kernels.OrcMeKernelsSubpelSad[index](ctx, mv));
  append(kernels.OrcMeKernelsSad3[index](ctx, {at - 3, at, at + 2 * block.stride}));
  append(shape.sad4(ctx, {at + 1, at - block.stride, at, at + 5}));
  append(kernels.OrcMeKernelsSad6[index](ctx, at));
  append(kernels.OrcMeKernelsSad8[index](ctx, at));
  // The buffers start at 0xA5 and are compared whole, so a sample that one table alone writes
  // outside the block shows as a difference.
  OrcMbPixels guarded = FlatMb(0xA5);
  shape.predict(guarded.luma, OrcMeQpelPlanePair(ctx.ref, mv));
  append(guarded.luma);
  append(guarded.chroma);
  return results;
}

std::vector<uint32_t> MbResults(const OrcMeKernels& kernels, const OrcMeKernelCtx& ctx, OrcMv mv) {
  const Block<const uint8_t> block = {ctx.FullPel(mv), ctx.ref.stride};
  OrcMbPixels guarded = FlatMb(0xA5);
  // List elements are evaluated from left to right: qpelPredSad16x16 fills guarded.luma before the
  // kernels below read it as their prediction.
  std::vector<uint32_t> results = {kernels.qpelPredSad16x16(ctx, mv, guarded.luma),
                                   kernels.satdHadamard8x8(ctx.source + 8, block)};
  const auto append = [&](const auto& values) { results.insert(results.end(), std::begin(values), std::end(values)); };
  append(guarded.luma);
  append(guarded.chroma);
  results.push_back(kernels.satdChroma(ctx.source, guarded.luma));
  const auto [satd4x4, satd8x8] = kernels.satdBothTransforms(ctx.source, guarded.luma);
  append(std::array{satd4x4, satd8x8});
  append(kernels.satd4x4Trials(ctx.source + 12, guarded.luma));
  append(kernels.sadQuadrants(ctx.source, OrcMeQpelPlanePair(ctx.ref, mv)));
  append(kernels.sad4x4Blocks(ctx.source, block));
  return results;
}

TEST(MeKernels, Sse2EqualsPortable) {
  std::mt19937 random(5);
  for (Noise noise : {Noise::kFull, Noise::kExtreme}) {
    NoiseReference picture(32, 32, noise, OrcSimd::kSse2);
    ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
    for (int round = 0; round < 144; ++round) {
      const OrcMbPixels source = NoiseMb(noise, random);
      // Both components run from -6 to 5: round 0 is {-6, -6}, round 143 is {5, 5}. In quarter
      // samples, each of the 16 fractions comes up nine times.
      const OrcMv mv = {round % 12 - 6, round / 12 - 6};
      const OrcMeKernelCtx mb = {picture.ref.luma.At(16, 0), source.luma};
      ASSERT_EQ(MbResults(kMeKernelsSse2, mb, mv), MbResults(kMeKernelsPortable, mb, mv));
      for (int shape = 0; shape < kMeShapes; ++shape) {
        // Smaller shapes are taken from the bottom right corner of the macroblock: an 8x8 block
        // starts at (8, 8).
        const int x = 16 - OrcMbShapeTable[shape].width, y = 16 - OrcMbShapeTable[shape].height;
        const OrcMeKernelCtx ctx = {mb.ref.At(x, y), &MbBlock(source.luma)(x, y)};
        ASSERT_EQ(ShapeResults(kMeKernelsSse2, shape, ctx, mv), ShapeResults(kMeKernelsPortable, shape, ctx, mv))
            << "shape " << shape;
      }
    }
  }
}

TEST(MeKernels, PatternsGiveTheirPointsInOrder) {
  std::mt19937 random(9);
  NoiseReference picture(32, 32, Noise::kFull, OrcSimd::kSse2);
  ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
  const OrcMbPixels source = NoiseMb(Noise::kFull, random);
  const OrcMeKernelCtx ctx = {picture.ref.luma, source.luma};
  const OrcMeKernels& kernels = kMeKernelsSse2;
  // The single-vector kernel is the yardstick. Entry i must be its SAD at centre + points[i],
  // since the index is all that ties a cost to its point.
  const auto expectPoints = [&](const auto& costs, const auto& points, OrcMv centre) {
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(costs[i], kernels.OrcMeKernelsSadQpel[kShape16x16](ctx, centre + points[i])) << i;
  };
  const OrcMv whole = {-8, 12};
  expectPoints(kernels.OrcMeKernelsSad6[kShape16x16](ctx, ctx.FullPel(whole)), kHexagonPoints, whole);
  expectPoints(kernels.OrcMeKernelsSad8[kShape16x16](ctx, ctx.FullPel(whole)), kSquarePoints, whole);
  // Vectors are rounded down to whole samples, also below zero: {-1, -1} is measured at {-4, -4}
  // and {3, 4} at {0, 4}.
  expectPoints(OrcMeSad4Mv16x16(kMeKernelsSse2, ctx, {{{-1, -1}, {3, 4}, {8, 2}, {0, 0}}}),
               std::array<OrcMv, 4>{{{-4, -4}, {0, 4}, {8, 0}, {0, 0}}}, {0, 0});
  for (int fraction = 0; fraction < 16; ++fraction) {
    const OrcMv centre = whole + OrcMv{fraction % 4, fraction / 4};
    expectPoints(kernels.OrcMeKernelsSubpelSad[kShape16x16](ctx, centre), kHalfPelDiamondPoints, centre);
  }
}

TEST(MeKernels, MeasuresHaveTheirScaleAndReachTheirLimits) {
  const OrcMbPixels white = FlatMb(255), black = FlatMb(0);
  // All Hadamard coefficients of this sign pattern have the same magnitude, which gives the largest SATD there is.
  OrcMbPixels bent, inverse;
  for (int i = 0; i < 256; ++i) {
    // Column 3 and row 3 of each 4x4 block flip the sign, and flip it back where they meet.
    // Against the inverse, every difference is 255 or -255.
    bent.luma[i] = ((i & i >> 1) ^ (i >> 4 & i >> 5)) & 1 ? 255 : 0;
    inverse.luma[i] = ~bent.luma[i];
  }
  for (OrcSimd simd : kBothSimdLevels) {
    const OrcMeKernels& kernels = OrcMeKernelsFor(simd);
    EXPECT_EQ(OrcMeSad16x16(kernels, white.luma, black.luma), 256u * 255);
    EXPECT_EQ(OrcMdSsd16Rows(kernels, black.luma, white.luma, 16), 256u * 255 * 255);
    // SATD is half the sum of the coefficient magnitudes. A flat difference has a single
    // coefficient, 16 * 255, which gives 8 * 255.
    EXPECT_EQ(kernels.shape[kShape4x4].satd(white.luma, MbBlock(black.luma)), 8u * 255);
    EXPECT_EQ(OrcMeSatd16x16(kernels, black.luma, white.luma), 128u * 255);
    EXPECT_EQ(kernels.satdBothTransforms(white.luma, black.luma).satd8x8, 4u * 16 * 255);
    // Each of the 256 coefficients is 4 * 255 here; halved, their sum is four times that of the
    // flat difference.
    EXPECT_EQ(OrcMeSatd16x16(kernels, bent.luma, inverse.luma), 130560u);
    EXPECT_EQ(kernels.satdBothTransforms(bent.luma, inverse.luma).satd4x4, 130560u);
    // Three bits for each of the two components, at a lambda of 2.
    EXPECT_EQ(OrcMePredCost(kernels.shape[kShape4x8], white.luma, black.luma, {2 << 16, {1, -1}}), 32u * 255 + 12);
  }
}

}  // namespace
}  // namespace orcane
