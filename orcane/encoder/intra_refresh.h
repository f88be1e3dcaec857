// Rolling intra refresh: cursors that wander over the P pictures and force the macroblock under them to be intra, so
// that a decoder recovers from a loss without a key frame.

#pragma once

#include <array>
#include <span>
#include <vector>

#include "orcane/encoder/settings.h"
#include "orcane/encoder/slice_layout.h"

namespace orcane {

// The addresses of the macroblocks to refresh; kOrcNoMb where there is none.
inline constexpr int kOrcNoMb = -1;
using OrcRefreshMbs = std::array<int, 2>;

class OrcIntraRefresh {
 public:
  // With `strides` a cursor jumps a third of a row at a time and fills the gaps on its next rounds.
  OrcIntraRefresh(OrcRefreshMode mode, std::span<const OrcMbRange> slices, int mbWidth, bool strides);

  // They need not lie in that slice.
  OrcRefreshMbs ForcedMbs(int sliceIndex) const;

  // After each P picture.
  void Advance();

 private:
  struct Cursor {
    OrcMbRange range;
    int address = 0;
    int phase = 0;  // Where in the range this round began.
  };

  OrcRefreshMode mode_;
  int step_;
  int secondOffset_ = 0;  // Of the phased cursor's second macroblock.
  std::vector<Cursor> cursors_;
};

}  // namespace orcane
