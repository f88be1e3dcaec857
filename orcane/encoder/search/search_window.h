// The whole-sample positions that a search of the normal path visits around its centre, nearer ones first.
#pragma once

#include <array>

#include "orcane/common/motion_vector.h"
#include "orcane/os/memory.h"

namespace orcane {

struct OrcMeSearchWindow {
  int range = 0;            // In samples.
  OrcBuffer<OrcMv> points;  // Offsets from the centre, which is the first of them.
};

// Refinement steps are measured in quarter samples.
inline constexpr int kWholeSampleStep = 4;
inline constexpr int kSquareOffsetCount = 8;

// The centre and its first ring.
inline constexpr size_t kFirstRingPoints = 1 + kSquareOffsetCount;

// The offsets of a refinement step, in raster order.
constexpr std::array<OrcMv, kSquareOffsetCount> OrcMeSquareOffsets(int d) {
  return {{{-d, -d}, {0, -d}, {d, -d}, {-d, 0}, {d, 0}, {-d, d}, {0, d}, {d, d}}};
}

// Writes the rings of a square grid, measured in quarter samples, and returns the end of the points.
OrcMv* OrcMeWindowFillSquare(OrcMv* points, int range, int step);

// Every `step`th sample within `range`, ring by ring.
[[nodiscard]] OrcStatus OrcMeSearchOrderCreate(OrcMeSearchWindow& window, int range, int step);

// The same for a range of 1 to 4. Of a wider window the outer half has only eight points to a ring.
[[nodiscard]] OrcStatus OrcMeWindowBuild(OrcMeSearchWindow& window, int range, int step);

}  // namespace orcane
