// The SADs of all 41 partitions of a macroblock at many vectors into one reference. One prediction for each vector
// serves them all, and a partition then only scans its row.
#pragma once

#include <span>

#include "orcane/encoder/search/search_mb.h"

namespace orcane {

inline constexpr int kSadMapRows = 41;

// The row of a partition of any size.
int OrcMeMapRow(OrcPartition part);

// The maps of the current macroblock in one reference, each built when it is first asked for.
class OrcMeFullSlot {
 public:
  [[nodiscard]] OrcStatus OrcMeFullSlotInit(size_t windowPoints);

  // For a new macroblock. Without `smallBlocks` the rows of the partitions below 8x8 are left out.
  void Reset(const OrcMeSearchRecord& state, const OrcRefPlanes& ref, bool smallBlocks);

  // At `offsets` from `centre`, both of which stay the same throughout the macroblock.
  const uint16_t* WindowRow(int row, OrcMv centre, std::span<const OrcMv> offsets);
  // At OrcMeSquareOffsets(step) from `centre`. Valid until the next call.
  const uint16_t* SquareRow(int row, OrcMv centre, int step);

 private:
  struct SquareKey {
    OrcMv centre;
    int step;
    bool operator==(const SquareKey&) const = default;
  };

  static constexpr size_t kSquareMapSize = kSadMapRows * kSquareOffsetCount;
  static constexpr size_t kCachedSquares = 64;

  void OrcMeFullMapsBuild(Block<uint16_t> map, OrcMv centre, std::span<const OrcMv> offsets) const;

  const OrcMeSearchRecord* state_ = nullptr;
  const OrcRefPlanes* ref_ = nullptr;
  bool smallBlocks_ = false;

  OrcBuffer<uint16_t> windowMap_;
  bool ready_ = false;

  OrcBuffer<uint16_t> squareMaps_;  // One for each key, and a last one for the squares that find no room.
  std::array<SquareKey, kCachedSquares> squareKeys_;
  size_t squareCount_ = 0;
};

}  // namespace orcane
