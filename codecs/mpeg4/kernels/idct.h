// The inverse transforms. Their rounding, and the choice between them, are part of the decoder's output: none may be
// replaced by another, however accurate. Coefficients lie in -2048..2047.

#pragma once

#include "codecs/mpeg4/kernels/kernels.h"

namespace kestrix::mpeg4 {

// For combined packets: a fill, the two-coefficient transform or the tangent transform.
void MPEG4Core_IDCT(const Kernels& kernels, const CoefficientBlock& block, BlockValues& residual);

// For partitioned packets.
void MPEG4Core_IDCTCosine(const BlockValues& coefficients, BlockValues& residual);

void MPEG4Core_IDCTTangent(const BlockValues& coefficients, int rowLimit, BlockValues& residual);
void MPEG4Core_IDCTTangent_SSE2(const BlockValues& coefficients, int rowLimit, BlockValues& residual);

// Rows enter the tangent transform with four more bits, and its results have six too many.
inline constexpr int kTangentPrescaleBits = 4;
inline constexpr int kTangentOutputBits = 6;

// One dimension of the tangent transform. Arithmetic::Times<k>(x) is x * k / 32768, rounded with halves upwards.
template <class Arithmetic, class T>
[[gnu::always_inline]] inline std::array<T, 8> TangentStep(const std::array<T, 8>& x) {
  // Cosines and tangents of multiples of pi / 16.
  constexpr int kC1 = 32138, kC2 = 30274, kC3 = 27246, kC4 = 23170, kT1 = 6518, kT2 = 13573, kT3 = 21895;
  using A = Arithmetic;

  const T x1 = A::template Times<kC1>(x[1]), x7 = A::template Times<kC1>(x[7]);
  const T x3 = A::template Times<kC3>(x[3]), x5 = A::template Times<kC3>(x[5]);
  const T a1 = A::template Times<kT1>(x1) - x7, a7 = A::template Times<kT1>(x7) + x1;
  const T a3 = A::template Times<-kT3>(x3) + x5, a5 = A::template Times<kT3>(x5) + x3;
  const T odd0 = a7 + a5, odd3 = a3 + a1;
  const T odd1 = (a7 - a5) + (a1 - a3), odd2 = (a7 - a5) - (a1 - a3);  // Both still times the square root of 2.

  const T x0 = A::template Times<kC4>(x[0]), x4 = A::template Times<kC4>(x[4]);
  const T x2 = A::template Times<kC2>(x[2]), x6 = A::template Times<kC2>(x[6]);
  const T a2 = A::template Times<kT2>(x2) - x6, a6 = A::template Times<kT2>(x6) + x2;
  const T even0 = x0 + x4 + a6, even1 = x0 - x4 + a2, even2 = x0 - x4 - a2, even3 = x0 + x4 - a6;

  return {even0 + odd0, even1 + A::template Times<kC4>(odd1),  even2 + A::template Times<kC4>(odd2),  even3 + odd3,
          even3 - odd3, even2 + A::template Times<-kC4>(odd2), even1 + A::template Times<-kC4>(odd1), even0 - odd0};
}

}  // namespace kestrix::mpeg4
