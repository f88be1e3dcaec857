// Each lane is one of an edge's eight lines.

#include "codecs/mpeg4/kernels/deblock.h"
#include "codecs/mpeg4/kernels/lanes_sse2.h"

namespace kestrix::mpeg4 {
namespace {

using namespace sse2;
using Lines = std::array<Lanes, kDeblockLine>;

// Samples lie in 0..255, so the larger minus the smaller is the absolute difference and cannot
// overflow a lane.
Lanes Distance(Lanes a, Lanes b) { return Max(a, b) - Min(a, b); }

// The taps 1 1 2 2 4 2 2 1 1 are a window of nine, a window of five and twice the centre, and the windows slide.
void FilterSmoothRegions(Lines& x, Lanes chosen, Lanes qp) {
  // The taps read this unfiltered copy, because x is overwritten as n advances. An outer sample
  // that differs from its neighbour by qp or more is replaced by that neighbour, and positions
  // beyond the line repeat its ends.
  Lines padded = x;
  padded[0] = Select(Distance(x[1], x[0]) < qp, x[0], x[1]);
  padded[9] = Select(Distance(x[8], x[9]) < qp, x[9], x[8]);
  const auto p = [&](int n) { return padded[std::clamp(n, 0, 9)]; };

  // Positions -4..0 all clamp to p(0): five counts from the window of nine and three from the
  // window of five make the factor of 8.
  Lanes windows = (p(0) << 3) + ((p(1) + p(2)) << 1) + p(3) + p(4);  // Around position 0.
#pragma GCC unroll 8
  for (int n = 1; n <= 8; ++n) {
    windows = windows + (p(n + 4) - p(n - 5)) + (p(n + 2) - p(n - 3));
    // The weights sum to 16, so a sum is at most 4080 and fits a lane. With 10 up to x4 and 20
    // from x5 on, x4 becomes 220 >> 4 = 13 and x5 becomes 260 >> 4 = 16.
    x[n] = Select(chosen, (windows + p(n) + p(n)) >> 4, x[n]);
  }
}

void FilterDefault(Lines& x, Lanes chosen, Lanes qp) {
  const auto frequency = [&](int n) { return ((x[n] - x[n + 3]) << 1) + (x[n + 2] - x[n + 1]) * 5; };
  const auto energy = [&](int n) { return (Abs(frequency(n)) + 4) >> 3; };
  const Lanes step = x[4] - x[5], negative = step < 0;
  // A line stays as it is if the energy across the edge reaches qp, or if frequency(3) and the
  // step are both negative or both not.
  const Lanes filtered = chosen & (energy(3) < qp) & ((frequency(3) < 0) ^ negative);

  const Lanes excess = energy(3) - Min(energy(3), Min(energy(1), energy(5)));
  // Half the step is the limit, so x4 and x5 can't cross. With energies of 4 at the edge and 0
  // beside it, and a step of -10, this is min(24 >> 3, 5) = 3: x4 rises by 3 and x5 falls by 3.
  const Lanes magnitude = filtered & Min((excess * 5 + 4) >> 3, Abs(step) >> 1);
  const Lanes correction = (magnitude ^ negative) - negative;
  x[4] = x[4] - correction;
  x[5] = x[5] + correction;
}

inline void FilterLines(Lines& x, Lanes qp) {
  Lanes flatSteps = 0, lowest = x[1], highest = x[1];
  for (int n = 1; n < kDeblockLine; ++n) flatSteps = flatSteps - (Distance(x[n], x[n - 1]) < kFlatStep + 1);
  for (int n = 2; n <= 8; ++n) {
    lowest = Min(lowest, x[n]);
    highest = Max(highest, x[n]);
  }
  const Lanes rough = flatSteps < kSmoothFlatSteps;
  // A flat line that spans 2 * qp or more gets neither filter. No lane is in both masks, so the
  // first filter leaves the second one's input alone.
  const Lanes smoothed = (rough ^ -1) & (highest - lowest < qp + qp);
  if (Any(smoothed)) FilterSmoothRegions(x, smoothed, qp);
  if (Any(rough)) FilterDefault(x, rough, qp);
}

}  // namespace

[[gnu::flatten]] void DeblockTopEdge_SSE2(Area block, int qp) {
  const Area lines{block.Row(-kDeblockLine / 2), block.stride};
  Lines x;
  for (int n = 0; n < kDeblockLine; ++n) x[n] = LoadSamples(lines.Row(n));
  FilterLines(x, qp);
  for (int n = 1; n <= 8; ++n) StoreSamples(lines.Row(n), x[n]);
}

[[gnu::flatten]] void DeblockLeftEdge_SSE2(Area block, int qp) {
  // x0 and x9 are only read. They travel in the high bytes of x1 and x8, so that one transposition serves all ten.
  const Area inner{block.data - 4, block.stride};
  std::array<Lanes, 8> square;
  for (int y = 0; y < kBlockSize; ++y) {
    const uint8_t* row = inner.Row(y);
    const uint8_t* before = row - 1;
    const __m128i outer = _mm_or_si128(_mm_cvtsi32_si128(*before), _mm_slli_epi64(_mm_cvtsi32_si128(row[8]), 56));
    square[y] = _mm_unpacklo_epi8(Load8(row), outer);
  }
  Transpose(square);
  Lines x;
  for (int n = 1; n <= 8; ++n) x[n] = n == 1 || n == 8 ? square[n - 1] & 0xFF : square[n - 1];
  // A logical shift, since an arithmetic one would turn samples from 128 up into negative values.
  x[0] = _mm_srli_epi16(square.front().bits, 8);
  x[9] = _mm_srli_epi16(square.back().bits, 8);

  FilterLines(x, qp);
  for (int n = 1; n <= 8; ++n) square[n - 1] = x[n];
  Transpose(square);
  for (int y = 0; y < kBlockSize; ++y) StoreSamples(inner.Row(y), square[y]);
}

}  // namespace kestrix::mpeg4
