/*
 * Picks the macroblocks to force intra: ForcedMbs reads the cursors without moving them, so it can
 * be asked for every slice of a picture before Advance steps them all.
 */
#include "orcane/encoder/intra_refresh.h"

#include <algorithm>

namespace orcane {

OrcIntraRefresh::OrcIntraRefresh(OrcRefreshMode mode, std::span<const OrcMbRange> slices, int mbWidth, bool strides)
    : mode_(mode), step_(strides ? std::max(mbWidth / 3, 1) : 1) {
  // There must be at least one slice, and the last one's end serves as the macroblock count.
  const int mbCount = slices.back().end;
  switch (mode) {
    case OrcRefreshMode::kOff:
      break;
    case OrcRefreshMode::kPictureCursor:
      cursors_.push_back({{0, mbCount}});
      break;
    case OrcRefreshMode::kPhasedPictureCursor:
      // With an odd count the first cursor takes the middle macroblock too, so that the second reaches the last.
      secondOffset_ = mbCount / 2;
      cursors_.push_back({{0, mbCount - secondOffset_}});
      break;
    default:
      for (const OrcMbRange& slice : slices) cursors_.push_back({slice, slice.first});
  }
}

OrcRefreshMbs OrcIntraRefresh::ForcedMbs(int sliceIndex) const {
  switch (mode_) {
    case OrcRefreshMode::kOff:
      return {kOrcNoMb, kOrcNoMb};
    case OrcRefreshMode::kPictureCursor:
      return {cursors_[0].address, kOrcNoMb};
    case OrcRefreshMode::kPhasedPictureCursor:
      return {cursors_[0].address, cursors_[0].address + secondOffset_};
    default:
      return {cursors_[sliceIndex].address, kOrcNoMb};
  }
}

void OrcIntraRefresh::Advance() {
  for (Cursor& cursor : cursors_) {
    cursor.address += step_;
    if (cursor.address < cursor.range.end) continue;
    // With step 3 over addresses 0 to 9, a round visits 0, 3, 6, 9; the next ones start at 1 and
    // 2, so three rounds cover the range. With step 1 the phase stays 0.
    cursor.phase = (cursor.phase + 1) % step_;
    cursor.address = cursor.range.first + cursor.phase;
  }
}

}  // namespace orcane
