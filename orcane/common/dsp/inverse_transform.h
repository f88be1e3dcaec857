// The inverse transforms (H.264 8.5.10 to 8.5.13).
//
// Coefficients are dequantised, column-major and 16-byte aligned. The transforms wrap in 16 bits, which no
// conforming stream makes them do; the final rounding (x + 32) >> 6 does not wrap.

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

// Each kernel adds its residual to the prediction in `dst` and clips.
struct OrcInverseTransformKernels {
  using Add = void (*)(Block<uint8_t> dst, const int16_t* coefs);
  // Adds as `OrcXformInv4x4` or `OrcXformInv8x8` does, and returns what an encoder's intra estimate measures: the sum
  // of the squared differences between the residual that was coded, `source` minus the prediction, and the residual
  // that the coefficients give, before the clipping. The differences wrap in 16 bits and the sum in 32.
  using AddMeasured = uint32_t (*)(Block<uint8_t> dst, const int16_t* coefs, Block<const uint8_t> source);

  Add OrcXformInv4x4;
  Add OrcXformInv4x4Pair;  // two blocks side by side, their coefficients one after the other
  Add OrcXformInv8x8;
  Add OrcXformInv16x16Dc;  // sixteen blocks that have only their DC value, given in raster order

  // Eight blocks of 16 coefficients, those of Cb first, onto 8 rows of 8 CbCr pairs.
  Add OrcXformInvChroma;
  Add OrcXformInvChromaDc;  // the same from the eight DC values alone

  AddMeasured OrcXformInvMeasured4x4;
  AddMeasured OrcXformInvMeasured8x8;
};

extern const OrcInverseTransformKernels kOrcInverseTransformKernelsPortable;
extern const OrcInverseTransformKernels kOrcInverseTransformKernelsSse2;

inline const OrcInverseTransformKernels& OrcInverseTransformKernelsFor(OrcSimd level) {
  return level == OrcSimd::kSse2 ? kOrcInverseTransformKernelsSse2 : kOrcInverseTransformKernelsPortable;
}

// The DC values of an Intra_16x16 macroblock's blocks, in raster order, from its column-major DC levels (8.5.10).
// `levelScale` is LevelScale4x4(qp % 6, 0, 0).
void OrcXformDcHadamard4x4Scaled(const int16_t levels[16], int levelScale, int qp, int16_t dc[16]);

// The same for the four blocks of a chroma component (8.5.11).
void OrcXformChromaDcInv2x2(const int16_t levels[4], int levelScale, int qp, int16_t dc[4]);

// The nearest multiple of 256, a half rounded up, wrapping as 32 bits do.
constexpr uint32_t OrcRoundTo256(uint32_t value) { return (value + 128) & ~uint32_t{255}; }

// The one-dimensional transforms, in place, for any type with +, - and >>: integers or vectors of them.
template <class T>
[[gnu::always_inline]] inline void OrcInverseButterfly(T (&d)[4]) {
  const T e0 = d[0] + d[2], e1 = d[0] - d[2];
  const T e2 = (d[1] >> 1) - d[3], e3 = d[1] + (d[3] >> 1);
  d[0] = e0 + e3;
  d[1] = e1 + e2;
  d[2] = e1 - e2;
  d[3] = e0 - e3;
}

template <class T>
[[gnu::always_inline]] inline void OrcInverseButterfly(T (&d)[8]) {
  T even[4] = {d[0], d[2], d[4], d[6]};
  OrcInverseButterfly(even);
  const T e1 = d[5] - d[3] - d[7] - (d[7] >> 1), e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  const T e5 = d[7] - d[1] + d[5] + (d[5] >> 1), e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const T f1 = e1 + (e7 >> 2), f3 = e3 + (e5 >> 2), f5 = (e3 >> 2) - e5, f7 = e7 - (e1 >> 2);
  d[0] = even[0] + f7;
  d[1] = even[1] + f5;
  d[2] = even[2] + f3;
  d[3] = even[3] + f1;
  d[4] = even[3] - f1;
  d[5] = even[2] - f3;
  d[6] = even[1] - f5;
  d[7] = even[0] - f7;
}

// The 4-point Hadamard transform of the luma DC block, which is its own inverse.
template <class T>
[[gnu::always_inline]] inline void OrcHadamardButterfly(T (&d)[4]) {
  const T sum01 = d[0] + d[1], difference01 = d[0] - d[1];
  const T sum23 = d[2] + d[3], difference23 = d[2] - d[3];
  d[0] = sum01 + sum23;
  d[1] = sum01 - sum23;
  d[2] = difference01 - difference23;
  d[3] = difference01 + difference23;
}

}  // namespace orcane
