/*
 * Keeps the reference marks of the pictures in a GOP, held in each picture as short-term fields,
 * long-term fields and a long-term index. Marks change either through the commands sent with a
 * picture, applied in order before the picture itself is marked, or through the sliding window,
 * which drops the oldest short-term frame. The frame numbers must be wrapped for the current
 * picture first, because age is judged by frameNumWrap.
 */
#include "orcane/common/marking.h"

#include <algorithm>

namespace orcane {
namespace {

void OrcDpbUnmarkShortTerm(OrcRefPicture reference) {
  if (OrcPicture* picture = reference.picture) picture->shortTermFields &= ~reference.structure;
}

void OrcDpbUnmarkLongTermIdx(OrcRefPicture reference) {
  OrcPicture* picture = reference.picture;
  if (!picture) return;
  picture->longTermFields &= ~reference.structure;
  // The index goes only when the picture has stopped being long-term, so unmarking one field does
  // not take it from the other.
  if (!picture->IsLongTerm()) picture->longTermFrameIdx = kNoLongTermFrameIdx;
}

// The index is taken from whichever other frame has it; the other field of the same frame keeps it.
void OrcDpbMarkLongTerm(OrcPictureSpan pictures, OrcRefPicture reference, int longTermFrameIdx) {
  OrcPicture* picture = reference.picture;
  if (!picture) return;
  for (OrcPicture* other : pictures) {
    if (other != picture && other->longTermFrameIdx == longTermFrameIdx) OrcDpbUnmarkLongTermIdx({other, kFrame});
  }
  // A field moves from one kind of marking to the other and never keeps both. The other field's
  // marks stay as they are.
  OrcDpbUnmarkShortTerm(reference);
  picture->longTermFields |= reference.structure;
  picture->longTermFrameIdx = longTermFrameIdx;
}

void OrcDpbTrimLongTerm(OrcPictureSpan pictures, int maxLongTermFrameIdx) {
  for (OrcPicture* picture : pictures) {
    if (picture->longTermFrameIdx > maxLongTermFrameIdx) OrcDpbUnmarkLongTermIdx({picture, kFrame});
  }
}

void Apply(const OrcMarkingOperation& operation, OrcPictureSpan pictures, OrcRefPicture current) {
  const auto namedShortTerm = [&] {
    // With a current picture number of 10 and a coded difference of 2, the command names picture
    // 10 - 2 - 1 = 7.
    const int currPicNum = CurrPicNum(current.picture->frameNum, current.structure);
    return OrcDpbFindShortTerm(pictures, currPicNum - operation.difference_of_pic_nums_minus1 - 1, current.structure);
  };
  switch (operation.memory_management_control_operation) {
    case kMmcoUnmarkShortTerm:
      return OrcDpbUnmarkShortTerm(namedShortTerm());
    case kMmcoUnmarkLongTerm:
      return OrcDpbUnmarkLongTermIdx(OrcDpbFindLongTerm(pictures, operation.long_term_pic_num, current.structure));
    case kMmcoShortToLongTerm:
      return OrcDpbMarkLongTerm(pictures, namedShortTerm(), operation.long_term_frame_idx);
    case kMmcoTrimLongTerm:
      // A coded value of 2 keeps indices 0 and 1; a value of 0 gives a maximum of -1, so no
      // long-term index survives.
      return OrcDpbTrimLongTerm(pictures, operation.max_long_term_frame_idx_plus1 - 1);
    case kMmcoReset:
      return OrcDpbUnmarkGop(pictures);
    case kMmcoCurrentToLongTerm:
      return OrcDpbMarkLongTerm(pictures, current, operation.long_term_frame_idx);
    case kMmcoEnd:
      return;
  }
}

// Second fields are left out so that a frame coded as two fields counts once.
bool CountsAsReferenceFrame(const OrcPicture* picture) {
  return picture->isComplete && picture->IsReference() && !picture->isSecondField;
}

const OrcPicture* OldestShortTerm(OrcPictureSpan pictures) {
  const OrcPicture* oldest = nullptr;
  for (const OrcPicture* picture : pictures) {
    if (!CountsAsReferenceFrame(picture) || picture->shortTermFields == kNoField) continue;
    if (!oldest || picture->frameNumWrap < oldest->frameNumWrap) oldest = picture;
  }
  return oldest;
}

}  // namespace

void OrcDpbWrapFrameNums(OrcPictureSpan pictures, int currentFrameNum, int maxFrameNum) {
  for (OrcPicture* picture : pictures) {
    // A larger frame_num must date from before the counter wrapped: with maxFrameNum 16 and
    // current 2, 14 becomes -2 and sorts as older than 1.
    picture->frameNumWrap = picture->frameNum > currentFrameNum ? picture->frameNum - maxFrameNum : picture->frameNum;
  }
}

OrcStatus OrcDpbSlidingWindow(OrcPictureSpan pictures, int refLimit) {
  int removed = 0;
  // Each round clears the short-term fields of the picture it chose, so the loop ends. If only
  // long-term frames are left to remove, it gives up with an error. Removing more than one frame
  // is reported too, but the marks stay cleared.
  while (std::count_if(pictures.begin(), pictures.end(), CountsAsReferenceFrame) > std::max(refLimit, 1)) {
    const OrcPicture* oldest = OldestShortTerm(pictures);
    if (!oldest) return OrcErrBadData;
    OrcDpbUnmarkFrame(pictures, oldest->frameNumWrap);
    ++removed;
  }
  return removed <= 1 ? OrcOk : OrcErrBadData;
}

void OrcDpbUnmarkFrame(OrcPictureSpan pictures, int frameNumWrap) {
  for (OrcPicture* picture : pictures) {
    if (picture->isComplete && picture->frameNumWrap == frameNumWrap) picture->shortTermFields = kNoField;
  }
}

void OrcDpbUnmarkGop(OrcPictureSpan pictures) {
  for (OrcPicture* picture : pictures) picture->SetReference(false);
}

bool OrcDpbApplyMmco(OrcPictureSpan pictures, OrcPicture& current, OrcStructure structure,
                     const OrcRefPicMarking& marking) {
  bool reset = false;
  for (const OrcMarkingOperation& operation : marking.Operations()) {
    Apply(operation, pictures, {&current, structure});
    reset |= operation.memory_management_control_operation == kMmcoReset;
  }
  if (marking.long_term_reference_flag) OrcDpbMarkLongTerm(pictures, {&current, structure}, 0);
  // A command or the flag above may have made this picture long-term already, and it must not
  // become short-term as well. After a reset this marks the current picture again.
  if (!Includes(current.longTermFields, structure)) current.shortTermFields |= structure;
  return reset;
}

}  // namespace orcane
