// Whole-macroblock distortions, put together from the kernels of me_kernels.h. `source` and `prediction` are the luma
// of an OrcMbPixels, and `mb` the position of its top-left sample. Those that take a reference accept any vector.

#pragma once

#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/motion/inter_prediction.h"

namespace orcane {

// The SADs of a macroblock's nine partitions of 8x8 and more, indexed by 4 * shape + partition.
using OrcMePartSads = std::array<uint32_t, 16>;

// From the SADs of the four quadrants.
constexpr OrcMePartSads OrcMePartSadsOf(const OrcMeCosts<4>& quadrants) {
  const auto [topLeft, topRight, bottomLeft, bottomRight] = quadrants;
  OrcMePartSads sads{};
  sads[4 * kShape16x16] = topLeft + topRight + bottomLeft + bottomRight;
  sads[4 * kShape16x8] = topLeft + topRight;
  sads[4 * kShape16x8 + 1] = bottomLeft + bottomRight;
  sads[4 * kShape8x16] = topLeft + bottomLeft;
  sads[4 * kShape8x16 + 1] = topRight + bottomRight;
  sads[4 * kShape8x8] = topLeft;
  sads[4 * kShape8x8 + 1] = topRight;
  sads[4 * kShape8x8 + 2] = bottomLeft;
  sads[4 * kShape8x8 + 3] = bottomRight;
  return sads;
}

OrcMePartSads OrcMeSadPartsBlock(const OrcMeKernels& kernels, const uint8_t* source, Block<const uint8_t> block);
// `ctx` is that of the 16x16 partition, here and in the next function.
OrcMePartSads OrcMeSadPartsZeroMv(const OrcMeKernels& kernels, const OrcMeKernelCtx& ctx);

// The SADs at the whole-sample parts of four vectors.
OrcMeCosts<4> OrcMeSad4Mv16x16(const OrcMeKernels& kernels, const OrcMeKernelCtx& ctx, const std::array<OrcMv, 4>& mvs);

uint32_t OrcMeSad16x16(const OrcMeKernels& kernels, const uint8_t* source, const uint8_t* prediction);
uint32_t OrcMeSatd16x16(const OrcMeKernels& kernels, const uint8_t* source, const uint8_t* prediction);

// The squared error of 16 rows, such as a macroblock's luma, or of 8, such as its chroma.
inline uint32_t OrcMdSsd16Rows(const OrcMeKernels& kernels, const uint8_t* a, const uint8_t* b, int rows) {
  return kernels.shape[OrcMeShapeOf(16, rows)].ssd(a, MbBlock(b));
}

// What a search charges for a vector; with a lambda of 0 nothing.
struct OrcMeVectorCharge {
  uint32_t lambda = 0;  // 16.16
  OrcMv mvd{};
  uint32_t refCode = 0;
};

// The SAD of one partition plus the cost of its vector. Both pointers are to the partition's first sample.
uint32_t OrcMePredCost(const OrcMeBlockShapeKernels& shape, const uint8_t* source, const uint8_t* prediction,
                       const OrcMeVectorCharge& charge);

// The SADs of the four 8x8 quadrants at a quarter-sample vector, and their sum.
OrcMeCosts<4> OrcMeQpelQuadSad(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, const uint8_t* source);
uint32_t OrcMcQpelSad16x16(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, const uint8_t* source);

// The SATDs of the quadrants that `rect` covers; 0 for the others.
OrcMeCosts<4> OrcMeSatdQpelQuadrants(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, const uint8_t* source,
                                     OrcMcBlockRect rect = {});

// The rounded average of two blocks of work buffers; `out` may be one of them.
inline void OrcMeAverageBlock(const OrcMeBlockShapeKernels& shape, uint8_t* out, const uint8_t* a, const uint8_t* b) {
  shape.predict(out, {a, b, kMbPixelsPitch});
}

}  // namespace orcane
