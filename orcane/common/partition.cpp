/*
 * Builds at compile time the table that lists the partitions of every layout, so that other code
 * can loop over them without decoding the layout's bits.
 */
#include "orcane/common/partition.h"

namespace orcane {
namespace {

constexpr void AppendParts(OrcPartShape& list, OrcPartition square, int split) {
  const uint8_t width = split & kOrcSplitLeftRight ? square.width / 2 : square.width;
  const uint8_t height = split & kOrcSplitTopBottom ? square.height / 2 : square.height;
  for (uint8_t y = square.y; y < square.y + square.height; y += height)
    for (uint8_t x = square.x; x < square.x + square.width; x += width)
      list.parts[list.partCount++] = {x, y, width, height};
}

constexpr std::array<OrcPartShape, kOrcLayoutCount> BuildShapeMap() {
  std::array<OrcPartShape, kOrcLayoutCount> map = {};
  for (OrcLayout layout = 0; layout < kOrcLayoutCount; ++layout) {
    if (OrcHasQuadrants(layout)) {
      // Layout 27 is 00 01 10 11 in binary: quadrant 0 gives four parts, quadrants 1 and 2 two
      // each, and quadrant 3 one. Layout 255 fills all 16 places.
      for (int k = 0; k < 4; ++k) AppendParts(map[layout], OrcQuadrant(k), layout >> 2 * k & 3);
    } else {
      AppendParts(map[layout], kOrcWholeMb, layout - kOrcLayout16x16);
    }
  }
  return map;
}

}  // namespace

constinit const std::array<OrcPartShape, kOrcLayoutCount> OrcPartShapeMap = BuildShapeMap();

}  // namespace orcane
