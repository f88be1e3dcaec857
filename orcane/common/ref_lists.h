// Reference picture lists (H.264 8.2.4).

#pragma once

#include <array>
#include <span>

#include "orcane/common/picture.h"
#include "orcane/common/slice_header.h"

namespace orcane {

// Room for the longest list and for the entry that a modification pushes out of it.
inline constexpr int kRefListCapacity = kMaxRefIdxCount + 2;

using OrcPictureSpan = std::span<OrcPicture* const>;

// An entry of a list: a frame or one field of a picture.
struct OrcRefPicture {
  OrcPicture* picture = nullptr;  // null is "no reference picture"
  OrcStructure structure = kFrame;

  OrcPlaneView View() const { return picture->View(structure); }
  int32_t Poc() const { return picture->Poc(structure); }
  bool IsLongTerm() const { return Includes(picture->longTermFields, structure); }

  // The field of a frame entry, as the field macroblocks of an MBAFF frame refer to it.
  OrcRefPicture Field(int parity) const { return {picture, FieldOfParity(parity)}; }

  bool operator==(const OrcRefPicture&) const = default;
};

struct OrcRefListSet {
  std::array<std::array<OrcRefPicture, kRefListCapacity>, 2> list{};
  std::array<int, 2> count{};
};

// The frame or field whose lists are wanted. Its order counts and frameNumWrap are set.
struct OrcCurrentPicture {
  const OrcPicture* picture = nullptr;
  OrcStructure structure = kFrame;
};

// The initial lists (8.2.4.2) of a P or B slice, from those of `pictures` that are complete or being coded. They are as
// long as there are references, up to kRefListCapacity. With `skipNonExisting` the B lists leave out the frames of a
// gap in frame_num, which have no order count under pic_order_cnt_type 0.
OrcRefListSet OrcDpbInitRefLists(OrcPictureSpan pictures, OrcCurrentPicture current, OrcSliceType sliceType,
                                 bool skipNonExisting = false);

// Cuts initial lists, of which list 0 is not empty, to the slice's active counts and modifies them (8.2.4.3).
// Where a damaged stream names a short-term picture that is missing, the list's first entry of the current parity
// stands in. Any other empty place gets the first initial entry of list 0, so no active entry is null.
void OrcDpbReorderRefLists(OrcRefListSet& lists, OrcPictureSpan pictures, const OrcSliceHeader& header,
                           int maxFrameNum);

// The reference with that PicNum or LongTermPicNum (8.2.4.1) as seen from a picture of structure `current`, if any.
OrcRefPicture OrcDpbFindShortTerm(OrcPictureSpan pictures, int picNum, OrcStructure current);
OrcRefPicture OrcDpbFindLongTerm(OrcPictureSpan pictures, int longTermPicNum, OrcStructure current);

// The complete or being-coded reference, not a second field, with the greatest order count below `poc`; or null.
OrcPicture* OrcDpbFindPrevRefByPoc(OrcPictureSpan pictures, int32_t poc);

// CurrPicNum (7.4.3).
constexpr int CurrPicNum(int frameNum, OrcStructure structure) {
  return structure == kFrame ? frameNum : 2 * frameNum + 1;
}

}  // namespace orcane
