// The parts of intra prediction that are the same with and without SSE2: the modes that only fill and copy rows, and
// the gradients of the plane modes.

#pragma once

#include <cstring>

#include "orcane/common/arithmetic.h"
#include "orcane/common/dsp/intra_prediction.h"

namespace orcane::intra {

inline constexpr int kMissingSample = 128;

// The mean of the `kCount` samples on each side that is there.
template <int kCount>
constexpr int DcValue(int sumLeft, int sumTop, bool left, bool top) {
  if (left && top) return (sumLeft + sumTop + kCount) / (2 * kCount);
  return left || top ? ((left ? sumLeft : sumTop) + kCount / 2) / kCount : kMissingSample;
}

template <int kCount>
int Sum(const uint8_t* samples, ptrdiff_t step) {
  int sum = 0;
  for (int i = 0; i < kCount; ++i) sum += samples[i * step];
  return sum;
}

template <int kBytes>
void RepeatRow(Block<uint8_t> dst, int rows, const void* row) {
  uint8_t copy[kBytes];
  std::memcpy(copy, row, kBytes);
  for (int y = 0; y < rows; ++y) std::memcpy(dst.Row(y), copy, kBytes);
}

template <int N>
void Vertical(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  RepeatRow<N>(dst, N, &edge.samples[OrcIntraEdge::kCorner + 1]);
}

template <int N>
void Horizontal(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  for (int y = 0; y < N; ++y) std::memset(dst.Row(y), edge.samples[OrcIntraEdge::kCorner - 1 - y], N);
}

template <int N>
void Dc(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  const uint8_t* corner = &edge.samples[OrcIntraEdge::kCorner];
  const int dc =
      DcValue<N>(Sum<N>(corner - N, 1), Sum<N>(corner + 1, 1), edge.avail & kOrcAvailLeft, edge.avail & kOrcAvailTop);
  for (int y = 0; y < N; ++y) std::memset(dst.Row(y), dc, N);
}

// Luma (16 rows of single samples) and chroma (8 rows of pairs) are both 16 bytes wide.
template <int kRows>
void MbVertical(Block<uint8_t> dst, Block<const uint8_t> at, unsigned) {
  RepeatRow<16>(dst, kRows, at.Row(-1));
}

template <class Sample>
void MbHorizontal(Block<uint8_t> dst, Block<const uint8_t> at, unsigned) {
  constexpr int kSize = 16 / sizeof(Sample);
  for (int y = 0; y < kSize; ++y) {
    Sample row[kSize];
    std::fill_n(row, kSize, LoadUnaligned<Sample>(at.Row(y) - sizeof(Sample)));
    std::memcpy(dst.Row(y), row, sizeof row);
  }
}

void LumaDc(Block<uint8_t> dst, Block<const uint8_t> at, unsigned avail);
void ChromaDc(Block<uint8_t> dst, Block<const uint8_t> at, unsigned avail);

// A plane prediction is (origin + b * x + c * y) >> 5, clipped. Every such sum fits 16 bits.
struct Plane {
  int origin, b, c;
};

// For luma (`kSize` 16), or for the chroma component (`kSize` 8) at which `at` points.
template <int kSize>
Plane FitPlane(Block<const uint8_t> at) {
  constexpr int kStep = 16 / kSize, kMiddle = kSize / 2 - 1, kGain = kSize == 16 ? 5 : 34;
  int h = 0, v = 0;
  for (int i = 1; i <= kSize / 2; ++i) {
    h += i * (at(kStep * (kMiddle + i), -1) - at(kStep * (kMiddle - i), -1));
    v += i * (at(-kStep, kMiddle + i) - at(-kStep, kMiddle - i));
  }
  const int a = 16 * (at(-kStep, kSize - 1) + at(kStep * (kSize - 1), -1));
  const int b = (kGain * h + 32) >> 6, c = (kGain * v + 32) >> 6;
  return {a + 16 - kMiddle * (b + c), b, c};
}

}  // namespace orcane::intra
