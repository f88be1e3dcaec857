// Sub-sample interpolation (H.264 8.4.2.2) and the combination of predictions (8.4.2.3), on 8-bit samples.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

// The six-tap filter without its rounding, for integers or vectors of them. On samples it gives -2550..10710.
template <class T>
[[gnu::always_inline]] constexpr T OrcSixTap(T a, T b, T c, T d, T e, T f) {
  return a + f + ((c + d) * 4 - (b + e)) * 5;
}

// Weights and offsets are given for the even and the odd bytes of a row: Cb and Cr, or luma twice.
struct OrcSampleWeights {
  int16_t weight[2][2];  // [list][byte]; prediction from one list uses [0]
  int16_t offset[2];     // for two lists, the rounded mean of theirs
  int logWD;             // 0..7
};

// The weights of the four samples around an eighth-sample chroma position (H.264 8.4.2.2.2): A, its right neighbour
// B, C below A and D below B, each in eight lanes. They add up to 64.
struct alignas(16) OrcMcChromaWeights {
  int16_t a[8], b[8], c[8], d[8];
};

// By the chroma kernels' `fraction`, 8 * yFrac + xFrac.
extern const std::array<OrcMcChromaWeights, 64> kOrcMcChromaWeights;

// Kernels come in three widths, by bytes per row: 4, 8 and 16. A partition's chroma is as many bytes wide as its luma.
constexpr int OrcWidthIndex(int bytes) { return bytes >> 3; }

// `rows` is even and at most 16. A kernel reads the rows that the standard names, and in them at most 8 bytes more
// to the right than it names.
struct OrcInterKernels {
  using Luma = void (*)(Block<uint8_t> dst, Block<const uint8_t> src, int rows);
  using Chroma = void (*)(Block<uint8_t> dst, Block<const uint8_t> src, int rows, int fraction);
  using Average = void (*)(Block<uint8_t> dst, Block<const uint8_t> other, int rows);
  using Weight = void (*)(Block<uint8_t> dst, Block<const uint8_t> src, int rows, const OrcSampleWeights& weights);

  // A partition's luma by its width and position: [width][4 * yFrac + xFrac] holds the kernel of that position.
  // `src` is the sample at the integer position.
  Luma OrcMcDecLuma[3][16];
  // `fraction` is 8 * yFrac + xFrac; may read the next row and pair even when they do not count
  Chroma OrcMcDecChromaBilin[3];
  Average OrcMcDecReconBi[3];  // dst = (dst + other + 1) >> 1
  // Luma is weighted as a CbCr row whose two components have the same weights.
  Weight OrcMcDecWeightUniChroma[3];  // dst = weighted src, which may be dst
  Weight OrcMcDecWeightBiChroma[3];   // dst = the weighted sum of dst (list 0) and src (list 1)
};

extern const OrcInterKernels kOrcInterKernelsPortable;
extern const OrcInterKernels kOrcInterKernelsSse2;

inline const OrcInterKernels& OrcInterKernelsFor(OrcSimd level) {
  return level == OrcSimd::kSse2 ? kOrcInterKernelsSse2 : kOrcInterKernelsPortable;
}

// A rectangle of a plane, in bytes and rows.
struct OrcRect {
  int x, y, width, height;
};

// Copies `area`, which may lie anywhere, from a plane of `width` bytes by `height` rows. Outside the plane the
// nearest sample is repeated; `kSampleBytes` is 1 for luma and 2 for CbCr pairs.
template <int kSampleBytes>
void OrcFetchClamped(Block<uint8_t> dst, Block<const uint8_t> plane, int width, int height, OrcRect area);

}  // namespace orcane
