/*
 * Fills tables of SADs with a row for each partition and a column for each vector, so that pricing
 * a partition is a scan of one row. WindowRow and SquareRow build a whole table when it is first
 * needed and afterwards look the row up. The buffers must be sized beforehand, and Reset must
 * precede the first request of each macroblock.
 */
#include "orcane/encoder/search/sad_maps.h"

#include <utility>

namespace orcane {
namespace {

// A square has nine partitions. The macroblock's come first, then for each quadrant the eight that are not all of it.
constexpr std::array<int, kMbShapes> kFirstRow = {0, 1, 3, 5};
constexpr int kRowsPerQuadrant = 8;

int RowInSquare(int x, int y, int width, int height) {
  const OrcMeShape shape = OrcMeShapeOf(4 * width, 4 * height);
  return kFirstRow[shape] + (shape == kShape8x8 ? OrcQuadrantAt(x, y) : (x + y) / 2);
}

// Writes the rows of the shapes from `firstShape` on.
void OrcMeMapsCombine(Block<uint16_t> column, const OrcMePartSads& sads, int firstShape) {
#pragma GCC unroll 4
  for (int shape = firstShape; shape < kMbShapes; ++shape) {
#pragma GCC unroll 4
    // The largest SAD, 256 * 255 = 65280, still fits 16 bits.
    for (int index = 0; index < kPartitionCount[shape]; ++index)
      column(0, kFirstRow[shape] + index) = static_cast<uint16_t>(sads[4 * shape + index]);
  }
}

}  // namespace

int OrcMeMapRow(OrcPartition part) {
  if (part.width > 1 && part.height > 1) return RowInSquare(part.x, part.y, part.width, part.height);
  // A quadrant is treated as a macroblock of half the size, so positions and sizes are doubled.
  // The 8x4 at x 2, y 1 becomes the lower 16x8 half of quadrant 1, in row 8 * 2 + 1 + 1 = 18.
  return kRowsPerQuadrant * (1 + OrcQuadrantAt(part.x, part.y)) +
         RowInSquare(2 * (part.x & 1), 2 * (part.y & 1), 2 * part.width, 2 * part.height);
}

OrcStatus OrcMeFullSlot::OrcMeFullSlotInit(size_t windowPoints) {
  ORC_TRY(windowMap_.EnsureSize(kSadMapRows * windowPoints));
  return squareMaps_.EnsureSize((kCachedSquares + 1) * kSquareMapSize);
}

void OrcMeFullSlot::Reset(const OrcMeSearchRecord& state, const OrcRefPlanes& ref, bool smallBlocks) {
  state_ = &state;
  ref_ = &ref;
  smallBlocks_ = smallBlocks;
  ready_ = false;
  squareCount_ = 0;
}

const uint16_t* OrcMeFullSlot::WindowRow(int row, OrcMv centre, std::span<const OrcMv> offsets) {
  const Block<uint16_t> map = {windowMap_.data(), std::ssize(offsets)};
  if (!std::exchange(ready_, true)) OrcMeFullMapsBuild(map, centre, offsets);
  return map.Row(row);
}

const uint16_t* OrcMeFullSlot::SquareRow(int row, OrcMv centre, int step) {
  const SquareKey key = {centre, step};
  // A miss yields squareCount_, which is the next free map or, once 64 keys are held, the spare
  // one. The spare gets no key, so the next miss overwrites it.
  const size_t index = std::find(squareKeys_.begin(), squareKeys_.begin() + squareCount_, key) - squareKeys_.begin();
  const Block<uint16_t> map = {&squareMaps_[index * kSquareMapSize], kSquareOffsetCount};
  if (index == squareCount_) {
    OrcMeFullMapsBuild(map, centre, OrcMeSquareOffsets(step));
    if (squareCount_ < kCachedSquares) squareKeys_[squareCount_++] = key;
  }
  return map.Row(row);
}

void OrcMeFullSlot::OrcMeFullMapsBuild(Block<uint16_t> map, OrcMv centre, std::span<const OrcMv> offsets) const {
  const OrcMeMb& mb = *state_->mb;
  for (const OrcMv offset : offsets) {
    OrcMeCosts<4> quadrants;
    if (smallBlocks_) {
      const std::array<OrcMePartSads, 4> sads = OrcMeSubPartitionSads(*state_, *ref_, centre + offset);
      for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // Starting at 16x8 skips the whole quadrant, which the macroblock's own rows hold. Its row
        // here would be the last one of the square before.
        OrcMeMapsCombine(map.At(0, kRowsPerQuadrant * (1 + quadrant)), sads[quadrant], kShape16x8);
        quadrants[quadrant] = sads[quadrant][0];
      }
    } else {
      quadrants = OrcMeQpelQuadSad(*ref_, centre + offset, mb.Origin(), mb.source.luma);
    }
    OrcMeMapsCombine(map, OrcMePartSadsOf(quadrants), kShape16x16);
    map = map.At(1, 0);
  }
}

}  // namespace orcane
