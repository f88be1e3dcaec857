// The kernels that take a block from samples to levels: difference, forward transform, quantisation and scan, with the
// dequantised coefficients for the inverse transform as a by-product.

#pragma once

#include <cstdint>
#include <initializer_list>

#include "orcane/common/block.h"
#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/encoder/residual/quant_params.h"
#include "orcane/os/cpu.h"

namespace orcane {

// Where a kernel writes. The arrays are 16-byte aligned, and `levels` and `coefs` are left unspecified when the kernel
// finds no level at all.
struct OrcQuantOutput {
  int16_t* levels;  // in scan order
  int16_t* coefs;   // dequantised, column-major
  bool fieldScan;
  int16_t* dc = nullptr;  // if set, receives the DC coefficient of each 4x4 block, which is then not quantised
};

// `source` lies in an OrcMbPixels. The result has a bit for each block with a level.
struct OrcForwardKernels {
  template <int Count>
  using Quantise = unsigned (*)(const uint8_t* source, Block<const uint8_t> prediction,
                                const OrcQuantParams<Count>& params, const OrcQuantOutput& out);

  Quantise<16> OrcQuant4x4Block;
  Quantise<16> OrcQuant4x4Blocks;    // the four 4x4 blocks of 8x8 luma samples
  Quantise<16> OrcQuantChromaAc[2];  // the four of Cb, or of Cr, in a macroblock's interleaved chroma
  Quantise<64> OrcQuant8x8;

  int (*coeffCost)(const int16_t* levels, int start);  // see OrcCoeffCost4x4
};

extern const OrcForwardKernels kOrcForwardKernelsPortable;
extern const OrcForwardKernels kOrcForwardKernelsSse2;

inline const OrcForwardKernels& OrcForwardKernelsFor(OrcSimd simd) {
  return simd == OrcSimd::kSse2 ? kOrcForwardKernelsSse2 : kOrcForwardKernelsPortable;
}

// The one-dimensional transforms, in place, for integers or vectors of them. Two passes over differences of 8-bit
// samples stay within 16 bits.
template <class T>
[[gnu::always_inline]] inline void OrcForwardButterfly(T (&p)[4]) {
  const T s0 = p[0] + p[3], s1 = p[1] + p[2];
  const T d0 = p[0] - p[3], d1 = p[1] - p[2];
  p[0] = s0 + s1;
  p[1] = d0 + d0 + d1;
  p[2] = s0 - s1;
  p[3] = d0 - d1 - d1;
}

template <class T>
[[gnu::always_inline]] inline void OrcForwardButterfly(T (&p)[8]) {
  const T a0 = p[0] + p[7], a1 = p[1] + p[6], a2 = p[2] + p[5], a3 = p[3] + p[4];
  const T a4 = p[0] - p[7], a5 = p[1] - p[6], a6 = p[2] - p[5], a7 = p[3] - p[4];
  const T b0 = a0 + a3, b1 = a1 + a2, b2 = a0 - a3, b3 = a1 - a2;
  const T b4 = a5 + a6 + (a4 >> 1) + a4, b5 = a4 - a7 - ((a6 >> 1) + a6);
  const T b6 = a4 + a7 - ((a5 >> 1) + a5), b7 = a5 - a6 + (a7 >> 1) + a7;
  p[0] = b0 + b1;
  p[1] = b4 + (b7 >> 2);
  p[2] = b2 + (b3 >> 1);
  p[3] = b5 + (b6 >> 2);
  p[4] = b0 - b1;
  p[5] = b6 - (b5 >> 2);
  p[6] = (b2 >> 1) - b3;
  p[7] = (b4 >> 2) - b7;
}

// Applies `butterfly` to the rows and then to the columns of a column-major block.
template <int Size, class T, class Butterfly>
void OrcXformRowsThenColumns(T (&block)[Size * Size], Butterfly butterfly) {
  for (const int along : {Size, 1}) {
    const int across = Size / along;
    for (int line = 0; line < Size; ++line) {
      int values[Size];
      for (int i = 0; i < Size; ++i) values[i] = block[line * across + i * along];
      butterfly(values);
      for (int i = 0; i < Size; ++i) block[line * across + i * along] = static_cast<T>(values[i]);
    }
  }
}

// The forward core transform of a column-major block, in place (the inverse of H.264 8.5.12.2 and 8.5.13.2). There is
// no rounding: the transform's norm is in the quantiser's multipliers.
template <int Size>
void OrcXformFwd(int (&block)[Size * Size]) {
  OrcXformRowsThenColumns<Size>(block, [](auto& line) { OrcForwardButterfly(line); });
}

// The forward transform of an Intra_16x16 macroblock's DC coefficients, column-major by block position, and its halving
// (the inverse of H.264 8.5.10). The halved sums of sixteen DC coefficients of 8-bit differences fit in 16 bits.
inline void OrcXformDcHadamard4x4(int (&matrix)[16]) {
  OrcXformRowsThenColumns<4>(matrix, [](auto& line) { OrcHadamardButterfly(line); });
  for (int& value : matrix) value >>= 1;
}

// The forward transform of a chroma component's four DC coefficients, in raster order (the inverse of H.264 8.5.11.1).
inline void OrcXformChromaDcHadamard2x2(const int16_t (&dc)[4], int (&transformed)[4]) {
  const int left = dc[0] + dc[2], right = dc[1] + dc[3];
  const int leftSlope = dc[0] - dc[2], rightSlope = dc[1] - dc[3];
  transformed[0] = left + right;
  transformed[1] = left - right;
  transformed[2] = leftSlope + rightSlope;
  transformed[3] = leftSlope - rightSlope;
}

template <int Count>
constexpr const uint8_t* OrcScanOf(bool field) {
  return Count == 16 ? kOrcScan4x4[field] : kOrcScan8x8[field];
}

}  // namespace orcane
