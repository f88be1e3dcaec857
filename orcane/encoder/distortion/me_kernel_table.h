// Builds the kernel tables from a few measures. `Measures` has, for each block size:
//
//   OrcMeSad<W, H, N>(source, blocks, stride)  the SADs of N blocks, in one pass over the source
//   Sad<W, H>(source, pair)                     the SAD of a prediction
//   Satd<W, H>(source, pair)                    its SATD
//   OrcMdSsd<W, H>(source, block)               the sum of the squared differences
//   Predict<W, H>(out, pair)                    the prediction itself

#pragma once

#include <utility>

#include "orcane/encoder/distortion/me_kernels.h"

namespace orcane {

template <class Measures, int Width, int Height>
struct OrcMeShapeKernels {
  static uint32_t OrcMeSadBlock(const uint8_t* source, Block<const uint8_t> block) {
    return Measures::template OrcMeSad<Width, Height, 1>(source, {block.data}, block.stride)[0];
  }

  static uint32_t OrcMeSatd(const uint8_t* source, Block<const uint8_t> block) {
    return Measures::template Satd<Width, Height>(source, OrcPlanePair::Of(block));
  }

  static uint32_t OrcMeSadQpel(const OrcMeKernelCtx& ctx, OrcMv mv) {
    return Measures::template Sad<Width, Height>(ctx.source, OrcMeQpelPlanePair(ctx.ref, mv));
  }

  static uint32_t OrcMeSatdQpel(const OrcMeKernelCtx& ctx, OrcMv mv) {
    return Measures::template Satd<Width, Height>(ctx.source, OrcMeQpelPlanePair(ctx.ref, mv));
  }

  // Opposite points of the diamond are a whole sample apart, so they read the same planes.
  static OrcMeCosts<4> OrcMeSubpelSad(const OrcMeKernelCtx& ctx, OrcMv centre) {
    const ptrdiff_t stride = ctx.ref.stride;
    const OrcPlanePair up = OrcMeQpelPlanePair(ctx.ref, centre + kHalfPelDiamondPoints[0]);
    const OrcPlanePair left = OrcMeQpelPlanePair(ctx.ref, centre + kHalfPelDiamondPoints[2]);
    if (!up.Averaged()) return SadBlocks<4>(ctx, {up.first, up.first + stride, left.first, left.first + 1});
    const auto sad = Measures::template Sad<Width, Height>;
    return {sad(ctx.source, up), sad(ctx.source, up.At(0, 1)), sad(ctx.source, left), sad(ctx.source, left.At(1, 0))};
  }

  template <size_t Count>
  static OrcMeCosts<Count> SadBlocks(const OrcMeKernelCtx& ctx, const std::array<const uint8_t*, Count>& blocks) {
    return Measures::template OrcMeSad<Width, Height, Count>(ctx.source, blocks, ctx.ref.stride);
  }

  // Half of the points at a time, so that their addresses and sums stay in registers.
  template <const auto& kPoints>
  static OrcMeCosts<kPoints.size()> SadPattern(const OrcMeKernelCtx& ctx, const uint8_t* centre) {
    constexpr size_t kHalf = kPoints.size() / 2;
    OrcMeCosts<kPoints.size()> costs;
#pragma GCC unroll 2
    for (size_t first = 0; first < kPoints.size(); first += kHalf) {
      std::array<const uint8_t*, kHalf> blocks;
#pragma GCC unroll 4
      for (size_t i = 0; i < kHalf; ++i)
        blocks[i] = centre + (kPoints[first + i].y / 4 * ctx.ref.stride + kPoints[first + i].x / 4);
      const OrcMeCosts<kHalf> half = SadBlocks<kHalf>(ctx, blocks);
      std::copy(half.begin(), half.end(), &costs[first]);
    }
    return costs;
  }

  static constexpr OrcMeBlockShapeKernels Table() {
    return {.sad = OrcMeSadBlock,
            .satd = OrcMeSatd,
            .ssd = Measures::template OrcMdSsd<Width, Height>,
            .predict = Measures::template Predict<Width, Height>,
            .sad4 = SadBlocks<4>};
  }
};

template <class Measures, size_t Shape>
using OrcMeKernelsOfShape = OrcMeShapeKernels<Measures, OrcMbShapeTable[Shape].width, OrcMbShapeTable[Shape].height>;

template <class Measures, size_t... Shape>
constexpr OrcMeKernels WithShapeKernels(OrcMeKernels kernels, std::index_sequence<Shape...>) {
  kernels.shape = {OrcMeKernelsOfShape<Measures, Shape>::Table()...};
  kernels.OrcMeKernelsSadQpel = {{OrcMeKernelsOfShape<Measures, Shape>::OrcMeSadQpel...}};
  kernels.OrcMeKernelsSatdQpel = {{OrcMeKernelsOfShape<Measures, Shape>::OrcMeSatdQpel...}};
  kernels.OrcMeKernelsSubpelSad = {{OrcMeKernelsOfShape<Measures, Shape>::OrcMeSubpelSad...}};
  kernels.OrcMeKernelsSad3 = {{OrcMeKernelsOfShape<Measures, Shape>::template SadBlocks<3>...}};
  kernels.OrcMeKernelsSad6 = {{OrcMeKernelsOfShape<Measures, Shape>::template SadPattern<kHexagonPoints>...}};
  kernels.OrcMeKernelsSad8 = {{OrcMeKernelsOfShape<Measures, Shape>::template SadPattern<kSquarePoints>...}};
  return kernels;
}

// `kernels` with the shape records and the cost tables filled in.
template <class Measures>
constexpr OrcMeKernels WithShapeKernels(const OrcMeKernels& kernels) {
  return WithShapeKernels<Measures>(kernels, std::make_index_sequence<kMeShapes>());
}

}  // namespace orcane
