#include "orcane/common/mb_context.h"

namespace orcane {
namespace {

constexpr OrcPartMotion kUnavailableMotion = [] {
  OrcPartMotion motion;
  for (auto& list : motion.refIdx) std::fill_n(list, 4, kOrcRefUnavailable);
  return motion;
}();

// The record of macroblock (x, y) of an MBAFF frame among two rows of pairs.
constexpr int PairSlot(int width, int mbX, int mbY) { return (mbY & 3) * width + mbX; }

}  // namespace

constinit const OrcMbRecord kOrcUnavailableMb = [] {
  OrcMbRecord record;
  record.mbClass = OrcMbClass::kUnavailable;
  record.cbpLuma = 15;
  record.motion = &kUnavailableMotion;
  std::fill_n(record.totalCoeff, sizeof record.totalCoeff, kOrcNoCount);
  return record;
}();

OrcStatus OrcMbRows::Allocate(int widthInMbs) {
  width_ = widthInMbs;
  return records_.AllocateCleared(4 * static_cast<size_t>(widthInMbs));
}

const OrcMbRecord& OrcMbRows::PairMb(int mbX, int pairRow, int bottom) const {
  if (mbX < 0 || mbX >= width_ || pairRow * width_ + mbX < sliceStart_) return kOrcUnavailableMb;
  return records_[PairSlot(width_, mbX, 2 * pairRow + bottom)];
}

// Table 6-4 is plain geometry: a line of the macroblock is some line of the frame, and the neighbour is the
// macroblock that holds that line in the pair beside or above.
void OrcMbRows::OrcMbSetNeighbours_Mbaff(OrcMbContext& context, int mbX, int mbY, bool fieldMb) {
  const int bottom = mbY & 1;
  const auto locate = [&](int column, int line) -> OrcNeighbourRow {
    const int frameLine = fieldMb ? 2 * line + bottom : line + 16 * bottom;
    const int pairRow = (mbY >> 1) + (frameLine >> 5);
    const int lineInPair = frameLine & 31;
    if (PairMb(column, pairRow, 0).mb_field_decoding_flag)
      return {&PairMb(column, pairRow, lineInPair & 1), lineInPair >> 3};
    return {&PairMb(column, pairRow, lineInPair >> 4), lineInPair >> 2 & 3};
  };

  context.mbX = mbX;
  context.mbY = mbY;
  context.fieldMb = fieldMb;
  context.mbCurr = &records_[PairSlot(width_, mbX, mbY)];
  for (int y = 0; y < 4; ++y) {
    context.left[y] = locate(mbX - 1, 4 * y);
    context.aboveLeft[y] = locate(mbX - 1, 4 * y - 1);
  }
  const bool belowOwnPartner = bottom && !fieldMb;
  context.mbA = context.left[0].mb;
  context.mbB = belowOwnPartner ? &PairMb(mbX, mbY >> 1, 0) : locate(mbX, -1).mb;
  context.mbC = belowOwnPartner ? &kOrcUnavailableMb : locate(mbX + 1, -1).mb;
  context.mbD = context.aboveLeft[0].mb;
}

}  // namespace orcane
