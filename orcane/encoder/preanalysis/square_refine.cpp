#include "orcane/encoder/preanalysis/square_refine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/search/mv_cost.h"

namespace orcane {
namespace {

// Of equally good points the earlier one wins.
constexpr std::array<OrcMv, 8> kSquare = {{{0, -1}, {0, 1}, {1, 0}, {1, -1}, {1, 1}, {-1, 0}, {-1, -1}, {-1, 1}}};

// Distances from the centre to the square, in quarter samples.
constexpr int kWideStep = 32;
constexpr int kNarrowStep = 8;
constexpr int kLastStep = 4;
constexpr uint16_t kPoorSad = 1200;  // A worse start begins with the wide step.

OrcMv SquarePoint(OrcMv centre, int step, int index) {
  return {centre.x + kSquare[index].x * step, centre.y + kSquare[index].y * step};
}

// Where the kernel for a square of one sample puts each point of kSquare.
constexpr auto kKernelOrder = [] {
  std::array<size_t, 8> order{};
  for (size_t i = 0; i < order.size(); ++i) {
    while (kSquarePoints[order[i]] != OrcMv{kSquare[i].x * kLastStep, kSquare[i].y * kLastStep}) ++order[i];
  }
  return order;
}();

Block<const uint8_t> BlockAt(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, OrcMv mv) {
  const OrcPoint corner = OrcMcClampPosition({.width = ref.alignedWidth, .height = ref.alignedHeight},
                                             {ctx.position.x + (mv.x >> 2), ctx.position.y + (mv.y >> 2)});
  return ref.luma.At(corner.x, corner.y);
}

OrcMeCosts<8> SquareSads(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, OrcMv centre, int step) {
  const OrcMeKernelCtx kernelCtx = {{.stride = ref.luma.stride}, ctx.src};
  OrcMeCosts<8> sads;
  if (step == kLastStep) {
    // A clamped centre lies three samples into the flat part of the border, so its square is as flat as the true one.
    const OrcMeCosts<8> ring = ctx.kernels->OrcMeKernelsSad8[kShape16x16](kernelCtx, BlockAt(ctx, ref, centre).data);
    for (size_t i = 0; i < sads.size(); ++i) sads[i] = ring[kKernelOrder[i]];
    return sads;
  }
  const auto block = [&](int index) { return BlockAt(ctx, ref, SquarePoint(centre, step, index)).data; };
  for (const int i : {0, 4}) {
    const OrcMeCosts<4> four =
        ctx.kernels->shape[kShape16x16].sad4(kernelCtx, {block(i), block(i + 1), block(i + 2), block(i + 3)});
    std::copy(four.begin(), four.end(), &sads[i]);
  }
  return sads;
}

// Where the refinement starts: on the whole sample at or before the start, and with the wide square after a poor one.
struct SquareRefinement {
  OrcMeRefined best;
  int step;
};

SquareRefinement OrcMeSquareRefineInit(OrcMv start, uint16_t startSad) {
  return {{WholeSamples(start), {startSad, startSad, 0}}, startSad > kPoorSad ? kWideStep : kNarrowStep};
}

void CopyLuma(uint8_t* buffer, Block<const uint8_t> block) {
  for (int y = 0; y < kMbSize; ++y) std::memcpy(buffer + y * kMbPixelsPitch, block.Row(y), kMbSize);
}

}  // namespace

void OrcMeLookaheadCtxLoadMb(OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& picture, int mbX, int mbY) {
  ctx.position = {kMbSize * mbX, kMbSize * mbY};
  CopyLuma(ctx.src, picture.luma.At(ctx.position.x, ctx.position.y));
}

uint16_t OrcMeSad16x16AtMv(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, OrcMv mv) {
  return static_cast<uint16_t>(ctx.kernels->shape[kShape16x16].sad(ctx.src, BlockAt(ctx, ref, mv)));
}

uint16_t OrcMeSad16x16AtMv(const OrcMeLookaheadCtx& ctx, const OrcRefPlanes& ref, OrcMv mv) {
  return static_cast<uint16_t>(OrcMcQpelSad16x16(ref, mv, ctx.position, ctx.src));
}

uint16_t OrcMeBiSad16x16AtMv(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref0, OrcMv mv0,
                             const OrcPicturePlanes& ref1, OrcMv mv1) {
  OrcMbPixels first;
  OrcMbPixels second;
  CopyLuma(first.luma, BlockAt(ctx, ref0, mv0));
  CopyLuma(second.luma, BlockAt(ctx, ref1, mv1));
  OrcMeAverageBlock(ctx.kernels->shape[kShape16x16], first.luma, first.luma, second.luma);
  return static_cast<uint16_t>(ctx.kernels->shape[kShape16x16].sad(ctx.src, MbBlock(first.luma)));
}

OrcMeRefined OrcMeSquareRefine(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, OrcMv start,
                               uint16_t startSad) {
  // The range also keeps the vectors inside 16 bits.
  const int rangeQpel = 4 * std::min(ctx.rangePel, INT16_MAX / 4);
  auto [best, step] = OrcMeSquareRefineInit(start, startSad);
  while (step >= kLastStep && best.cost.cost > 0) {
    const OrcMv centre = best.mv;
    if (step + std::max(std::abs(centre.x), std::abs(centre.y)) <= rangeQpel) {
      const OrcMeCosts<8> sads = SquareSads(ctx, ref, centre, step);
      for (int i = 0; i < 8; ++i) {
        if (sads[i] >= best.cost.cost) continue;
        const OrcMv point = SquarePoint(centre, step, i);
        const uint32_t bits = OrcMeMvdCost(ctx.lambda, point.x - start.x, point.y - start.y, 0);
        if (sads[i] + bits >= best.cost.cost) continue;
        best = {point, {sads[i] + bits, static_cast<uint16_t>(sads[i]), static_cast<uint16_t>(bits)}};
      }
    }
    if (best.mv == centre) step /= 2;
  }
  return best;
}

}  // namespace orcane
