/*
 * Filters an edge one line at a time in plain C++. FilterEdge walks the lines and components,
 * picks the thresholds for each, and gives FilterLine the two sides as mirrored views, so the same
 * code serves both sides and both directions. FilterLine leaves a line alone unless its steps are
 * below alpha and beta, then applies the strong or the normal filter. The kernel tables expose the
 * instantiations by direction and strength.
 */
#include "orcane/common/dsp/deblock_edge.h"

#include <cstdlib>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

// One side of a line across the edge: sample 0 touches the edge.
struct Side {
  // `step` is negative for side p, so a rising index leads away from the edge on both sides.
  uint8_t* first;
  ptrdiff_t step;

  uint8_t& operator[](int i) const { return first[i * step]; }
};

// `q0` and `q1` are the other side's samples before filtering.
template <bool kLuma>
void FilterSideStrongly(Side p, int q0, int q1, int alpha, int beta) {
  const int p0 = p[0], p1 = p[1];
  if (kLuma && std::abs(p[2] - p0) < beta && std::abs(p0 - q0) < (alpha >> 2) + 2) {
    const int p2 = p[2];
    // A flat side of 10 facing a flat 20 becomes 14, 13 and 11, counted from the edge.
    p[0] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    p[1] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
    p[2] = static_cast<uint8_t>((2 * p[3] + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    p[0] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
  }
}

// Returns whether the side is smooth enough to have had its second sample filtered.
bool FilterSecondLumaSample(Side p, int q0, int beta, int tc0) {
  if (std::abs(p[2] - p[0]) >= beta) return false;
  p[1] = static_cast<uint8_t>(p[1] + Clip3(-tc0, tc0, (p[2] + ((p[0] + q0 + 1) >> 1) - 2 * p[1]) >> 1));
  return true;
}

template <bool kLuma, bool kStrong>
void FilterLine(Side p, Side q, int alpha, int beta, int tc0) {
  if (!kStrong && tc0 < 0) return;
  // Copied before any write, because side q must be filtered with the old values of side p.
  const int p0 = p[0], p1 = p[1], q0 = q[0], q1 = q[1];
  if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) return;
  if (kStrong) {
    FilterSideStrongly<kLuma>(p, q0, q1, alpha, beta);
    FilterSideStrongly<kLuma>(q, p0, p1, alpha, beta);
    return;
  }
  // Each smooth luma side widens the limit by 1. Both calls must come before p[0] and q[0] change,
  // since they read them.
  const int tc =
      tc0 + (kLuma ? FilterSecondLumaSample(p, q0, beta, tc0) + FilterSecondLumaSample(q, p0, beta, tc0) : 1);
  // With 10, 10 against 20, 20 the step is 34 >> 3 = 4. If tc is 3 it is cut to 3, which gives 13
  // and 17.
  const int delta = Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
  p[0] = ClipPixel(p0 + delta);
  q[0] = ClipPixel(q0 - delta);
}

// `kLines` counts the lines of one component.
template <bool kLuma, OrcEdgeDirection kDirection, bool kStrong, int kLines = kLuma ? 16 : 8>
void FilterEdge(Block<uint8_t> edge, const OrcEdgeLimits& limits) {
  constexpr int kComponents = kLuma ? 1 : 2;
  // Cb and Cr alternate in a row, so horizontal neighbours of one component are two bytes apart.
  const ptrdiff_t across = kDirection == kOrcVerticalEdge ? kComponents : edge.stride;
  const ptrdiff_t along = kDirection == kOrcVerticalEdge ? edge.stride : kComponents;
  for (int c = 0; c < kComponents; ++c) {
    const int alpha = limits.alpha >> 8 * c & 0xff, beta = limits.beta >> 8 * c & 0xff;
    for (int line = 0; line < kLines; ++line) {
      uint8_t* q0 = edge.data + line * along + c;
      const int tc0 = static_cast<int8_t>(limits.tc0[c] >> 8 * (4 * line / kLines));
      FilterLine<kLuma, kStrong>({q0 - across, -across}, {q0, across}, alpha, beta, tc0);
    }
  }
}

}  // namespace

constinit const OrcDeblockKernels kOrcDeblockKernelsPortable = {
    {{FilterEdge<true, kOrcVerticalEdge, false>, FilterEdge<true, kOrcVerticalEdge, true>},
     {FilterEdge<true, kOrcHorizontalEdge, false>, FilterEdge<true, kOrcHorizontalEdge, true>}},
    {{FilterEdge<false, kOrcVerticalEdge, false>, FilterEdge<false, kOrcVerticalEdge, true>},
     {FilterEdge<false, kOrcHorizontalEdge, false>, FilterEdge<false, kOrcHorizontalEdge, true>}}};

// With half the lines, a segment covers two luma lines or one chroma line.
constinit const OrcDeblockKernels kOrcDeblockHalfEdgeKernels = {
    {{FilterEdge<true, kOrcVerticalEdge, false, 8>, FilterEdge<true, kOrcVerticalEdge, true, 8>}},
    {{FilterEdge<false, kOrcVerticalEdge, false, 4>, FilterEdge<false, kOrcVerticalEdge, true, 4>}}};

}  // namespace orcane
