/*
 * Lists search offsets in quarter samples from the centre outwards, so that a search cut short has
 * still covered the nearest points. Both builders record the range and leave the points to Build;
 * the step must be positive.
 */
#include "orcane/encoder/search/search_window.h"

#include <algorithm>

namespace orcane {
namespace {

OrcStatus Build(OrcMeSearchWindow& window, int denseRange, int sparseRings, int step) {
  const int side = 2 * (denseRange / step) + 1;
  ORC_TRY(window.points.Allocate(side * side + kSquareOffsetCount * sparseRings));
  OrcMv* points = OrcMeWindowFillSquare(window.points.data(), 4 * denseRange, 4 * step);
  for (int ring = 1; ring <= sparseRings; ++ring)
    points = std::ranges::copy(OrcMeSquareOffsets(4 * (denseRange + ring * step)), points).out;
  return OrcOk;
}

}  // namespace

OrcMv* OrcMeWindowFillSquare(OrcMv* points, int range, int step) {
  *points++ = {0, 0};
  for (int d = step; d <= range; d += step) {
    // The rows leave out the corners, which the columns below add, so no point comes twice.
    for (int x = -d + step; x < d; x += step) {
      *points++ = {x, -d};
      *points++ = {x, d};
    }
    for (int y = -d; y <= d; y += step) {
      *points++ = {-d, y};
      *points++ = {d, y};
    }
  }
  return points;
}

OrcStatus OrcMeSearchOrderCreate(OrcMeSearchWindow& window, int range, int step) {
  window.range = range;
  return Build(window, range, 0, step);
}

OrcStatus OrcMeWindowBuild(OrcMeSearchWindow& window, int range, int step) {
  constexpr int kMaxDenseRange = 4;
  window.range = range;
  if (range <= kMaxDenseRange) return Build(window, std::max(range, 1), 0, step);
  // Range 16 at step 1 gives 17 * 17 dense points and 8 sparse rings of 8, 353 in all instead of
  // 1089.
  return Build(window, range / 2, (range - range / 2) / step, step);
}

}  // namespace orcane
