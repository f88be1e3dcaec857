// The sample kernels that have an SSE2 twin. Both tables give the same results.

#pragma once

#include <algorithm>

#include "codecs/mpeg4/block.h"
#include "codecs/mpeg4/frame.h"

namespace kestrix::mpeg4 {

constexpr uint8_t ClipSample(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// 0 and 255 are the timing references of digital video, so the output has neither.
inline constexpr uint8_t kMinOutputSample = 1;
inline constexpr uint8_t kMaxOutputSample = 254;

// The part of a vector below one sample, and the VOP's rounding type.
struct Fraction {
  uint8_t x;
  uint8_t y;
  uint8_t rounding;
};

// Predicts a square from a reference of the same stride, and reads up to one more row and column of it.
using PredictFunction = void (*)(Area destination, const uint8_t* reference, Fraction fraction);

// Filters eight samples of a block edge, given the first sample of the block behind it. qp is 1..31.
using DeblockFunction = void (*)(Area block, int qp);

// Two rows of luma and the chroma row that they share. The width is a multiple of 16.
struct RowPair {
  const uint8_t* luma[2];
  const uint8_t* cb;
  const uint8_t* cr;
  int width;
};

struct Kernels {
  // The coefficients lie in -2048..2047; those below row `rowLimit` count as zero.
  void (*idctTangent)(const BlockValues& coefficients, int rowLimit, BlockValues& residual);

  void (*storeClippedBlock)(Area destination, const BlockValues& samples);
  void (*addResidualBlock)(Area destination, const BlockValues& residual);

  PredictFunction predictBlockHalfpel;
  PredictFunction predictMacroblockHalfpel;

  DeblockFunction deblockTopEdge;
  DeblockFunction deblockLeftEdge;

  // Interleaves as Cb Y0 Cr Y1, with every sample limited to the output range.
  void (*writeRows2vuy)(Area destination, const RowPair& rows);
};

extern const Kernels kKernels_C, kKernels_SSE2;

// The portable form of writeRows2vuy, for any treatment of the samples.
template <class MapLuma, class MapChroma>
void WriteMappedRows2vuy(Area destination, const RowPair& rows, MapLuma mapLuma, MapChroma mapChroma) {
  for (int y = 0; y < 2; ++y) {
    uint8_t* out = destination.Row(y);
    for (int x = 0; x < rows.width; x += 2) {
      *out++ = mapChroma(rows.cb[x / 2]);
      *out++ = mapLuma(rows.luma[y][x]);
      *out++ = mapChroma(rows.cr[x / 2]);
      *out++ = mapLuma(rows.luma[y][x + 1]);
    }
  }
}

}  // namespace kestrix::mpeg4
