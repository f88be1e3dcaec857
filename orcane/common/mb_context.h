// The place of the current macroblock and its neighbours (H.264 6.4.9 to 6.4.12), and the rows of records in which
// a thread keeps them.
//
// Whatever is derived from the neighbours takes the current macroblock's record or motion as an argument of its own,
// so an encoder can hold several candidates against one context. Those functions have a template parameter for
// MBAFF frames that is false unless given.

#pragma once

#include "orcane/common/mb_record.h"
#include "orcane/os/memory.h"

namespace orcane {

// TotalCoeff of a block that is not available.
inline constexpr uint8_t kOrcNoCount = 64;

// Stands for every neighbour outside the slice, with the values that such a neighbour has in the derivations.
extern const OrcMbRecord kOrcUnavailableMb;

// A row of 4x4 blocks in a macroblock to the left.
struct OrcNeighbourRow {
  const OrcMbRecord* mb;
  int row;
};

struct OrcMbContext {
  int mbX = 0;
  int mbY = 0;           // in an MBAFF frame even for the top macroblock of a pair and odd for the bottom one
  bool fieldMb = false;  // a field macroblock of an MBAFF frame

  // Left, above, above right and above left; never null.
  const OrcMbRecord* mbA = &kOrcUnavailableMb;
  const OrcMbRecord* mbB = &kOrcUnavailableMb;
  const OrcMbRecord* mbC = &kOrcUnavailableMb;
  const OrcMbRecord* mbD = &kOrcUnavailableMb;

  // Where the macroblocks that follow will look for this one.
  OrcMbRecord* mbCurr = nullptr;

  // MBAFF only: what lies left of the first line of each row of blocks, and left of the line above that.
  OrcNeighbourRow left[4] = {};
  OrcNeighbourRow aboveLeft[4] = {};

  template <bool kMbaff>
  OrcNeighbourRow Left(int y) const {
    return kMbaff ? left[y] : OrcNeighbourRow{mbA, y};
  }

  template <bool kMbaff>
  OrcNeighbourRow AboveLeft(int y) const {
    if (kMbaff) return aboveLeft[y];
    return y == 0 ? OrcNeighbourRow{mbD, 3} : OrcNeighbourRow{mbA, y - 1};
  }
};

// The records of the current row of macroblocks (or of pairs) and of the row above it.
class OrcMbRows {
 public:
  [[nodiscard]] OrcStatus Allocate(int widthInMbs);

  // `firstMb` is first_mb_in_slice, which counts pairs in an MBAFF frame.
  void StartSlice(int firstMb) { sliceStart_ = firstMb; }

  // Moves the context to a macroblock of a picture without MBAFF.
  void OrcMbSetNeighbours(OrcMbContext& context, int mbX, int mbY) {
    const int address = mbY * width_ + mbX;
    OrcMbRecord* current = &records_[(mbY & 1) * width_ + mbX];
    const OrcMbRecord* above = &records_[(~mbY & 1) * width_ + mbX];
    context.mbX = mbX;
    context.mbY = mbY;
    context.mbCurr = current;
    context.mbA = mbX > 0 && address > sliceStart_ ? current - 1 : &kOrcUnavailableMb;
    context.mbB = address - width_ >= sliceStart_ ? above : &kOrcUnavailableMb;
    context.mbC = mbX + 1 < width_ && address - width_ + 1 >= sliceStart_ ? above + 1 : &kOrcUnavailableMb;
    context.mbD = mbX > 0 && address - width_ > sliceStart_ ? above - 1 : &kOrcUnavailableMb;
  }

  // The same in an MBAFF frame (Table 6-4), for a macroblock of a frame pair or of a field pair.
  void OrcMbSetNeighbours_Mbaff(OrcMbContext& context, int mbX, int mbY, bool fieldMb);

  // The top macroblock (0) or the bottom one (1) of the pair in a column and a row of pairs, if it is in the slice.
  const OrcMbRecord& PairMb(int mbX, int pairRow, int bottom) const;

 private:
  OrcBuffer<OrcMbRecord> records_;
  int width_ = 0;
  int sliceStart_ = 0;
};

// For a macroblock that was put together elsewhere: makes it the neighbour of those that follow, and copies its
// motion into the picture's store.
inline void OrcMbCommitRecord(const OrcMbContext& context, const OrcMbRecord& record, const OrcPartMotion& motion,
                              Block<OrcPartMotion> store) {
  *context.mbCurr = record;
  context.mbCurr->motion = &(store(context.mbX, context.mbY) = motion);
}

}  // namespace orcane
