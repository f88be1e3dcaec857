/*
 * Softens block edges, one line of samples across the edge at a time, for eight lines. A line with
 * enough nearly equal neighbours is smoothed over x[1] to x[8]; otherwise only x[4] and x[5],
 * which face each other across the edge, are moved together.
 */
#include "codecs/mpeg4/kernels/deblock.h"

#include <cstdlib>

namespace kestrix::mpeg4 {
namespace {

using Line = std::array<int, kDeblockLine>;

void FilterSmoothRegion(Line& x, int qp) {
  constexpr int kTaps[] = {1, 1, 2, 2, 4, 2, 2, 1, 1};
  const auto [lowest, highest] = std::minmax_element(&x[1], &x[9]);
  // A range this wide counts as picture content and is left alone.
  if (*highest - *lowest >= 2 * qp) return;

  // The filter reads this copy, so samples already smoothed don't feed into later ones. An end
  // sample that differs by qp or more is replaced, which keeps detail beyond it out of the
  // average.
  Line padded = x;
  if (std::abs(x[1] - x[0]) >= qp) padded[0] = x[1];
  if (std::abs(x[8] - x[9]) >= qp) padded[9] = x[8];
  for (int n = 1; n <= 8; ++n) {
    int sum = 0;
    for (int k = -4; k <= 4; ++k) sum += kTaps[k + 4] * padded[std::clamp(n + k, 0, 9)];
    // The taps add up to 16, so a flat line keeps its value.
    x[n] = sum >> 4;
  }
}

// Takes away as much of the step as its high-frequency energy exceeds that on either side.
void FilterDefault(Line& x, int qp) {
  const auto frequency = [&](int n) { return 2 * x[n] - 5 * x[n + 1] + 5 * x[n + 2] - 2 * x[n + 3]; };
  const auto energy = [&](int n) { return (std::abs(frequency(n)) + 4) >> 3; };
  if (energy(3) >= qp) return;

  // Never negative, since energy(3) is itself among the candidates.
  const int excess = energy(3) - std::min({energy(1), energy(3), energy(5)});
  const int step = x[4] - x[5];
  if ((frequency(3) < 0) != (step >= 0)) return;
  // Half the step at most, so the two samples cannot cross. A step from 10 to 14 between flat
  // sides has energy 2 against 0, and becomes 11 to 13 if qp is above 2.
  const int magnitude = std::min((5 * excess + 4) >> 3, std::abs(step) >> 1);
  const int correction = step < 0 ? -magnitude : magnitude;
  x[4] -= correction;
  x[5] += correction;
}

void MPEG4Core_DeblockEdge(uint8_t* edge, ptrdiff_t across, ptrdiff_t along, int qp) {
  for (int position = 0; position < kBlockSize; ++position) {
    uint8_t* samples = edge + position * along - kDeblockLine / 2 * across;
    Line x;
    for (int n = 0; n < kDeblockLine; ++n) x[n] = samples[n * across];
    int flatSteps = 0;
    for (int n = 1; n < kDeblockLine; ++n) flatSteps += std::abs(x[n] - x[n - 1]) <= kFlatStep;
    (flatSteps >= kSmoothFlatSteps ? FilterSmoothRegion : FilterDefault)(x, qp);
    // The cast loses nothing: both filters average samples or move them towards each other, so
    // values stay within 0..255.
    for (int n = 1; n <= 8; ++n) samples[n * across] = static_cast<uint8_t>(x[n]);
  }
}

}  // namespace

void DeblockTopEdge(Area block, int qp) { MPEG4Core_DeblockEdge(block.data, block.stride, 1, qp); }

void DeblockLeftEdge(Area block, int qp) { MPEG4Core_DeblockEdge(block.data, 1, block.stride, qp); }

}  // namespace kestrix::mpeg4
