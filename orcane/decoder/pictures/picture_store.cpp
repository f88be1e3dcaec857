#include "orcane/decoder/pictures/picture_store.h"

#include <algorithm>

#include "orcane/decoder/pictures/output_order.h"

namespace orcane {
namespace {

// Old references are dropped only while this many remain.
constexpr int kMinReferencesToDropAged = 4;

// Makes `picture` a short-term reference frame that was never coded and is never shown.
void MakeStandIn(OrcDecodedPicture& picture, int frameNum, uint8_t fill) {
  picture.frameNum = picture.frameNumWrap = frameNum;
  picture.isStandIn = true;
  picture.decodedFields = kFrame;
  picture.isComplete = true;
  picture.SetReference(true);
  OrcPicFill(picture.planes.Frame(), fill);
}

}  // namespace

OrcStatus OrcPictureStore::Create(const OrcSps& sps, int initialPictures) {
  OrcDpbCreate(sps, dpb_);
  return pool_.OrcPicPoolCreate(initialPictures, kMbSize * sps.PicWidthInMbs(), kMbSize * sps.FrameHeightInMbs());
}

OrcStatus OrcPictureStore::OrcDpbStartPicture(const OrcPictureStart& start, OrcDecodedPicture*& picture) {
  const OrcSliceHeader& header = start.header;
  if (!dpb_.inputGop && header.Type() != kSliceI) return OrcErrBadData;
  dpb_.refLimit = start.sps.num_ref_frames;
  dpb_.maxFrameNum = start.sps.MaxFrameNum();

  OrcDecodedPicture* firstField = OrcDpbPairFields(start);
  lastStarted_[start.auxiliary] = nullptr;
  if (firstField) {
    OrcDpbRetireOldGops(dpb_);
  } else {
    PrepareGop(start);
  }
  if (!start.auxiliary) ORC_TRY(OrcPocCompute(start.sps, header, pocState_, counts_));

  picture = firstField;
  if (!picture) {
    ORC_TRY(Enter(picture));
    OrcDpbSetPictureInfo(start, *picture);
    OrcDpbSetupPicture(start, *picture);
  }
  SetCounts(*picture, header.Structure());
  picture->outputDone = false;
  lastStarted_[start.auxiliary] = picture;

  if (!start.auxiliary) OrcDpbWrapFrameNums(dpb_.inputGop->Pictures(), header.frame_num, dpb_.maxFrameNum);
  if (picture->codedAsReference) OrcDpbDropStaleRefs(*picture);
  if (!header.IsIdr()) OrcDpbDropAgedPictures(start.sampleId);
  return OrcOk;
}

OrcStatus OrcPictureStore::OrcDpbBuildSliceRefLists(const OrcPictureStart& start, const OrcSliceHeader& slice,
                                                    const OrcDecodedPicture& picture, OrcRefListSet& lists) {
  lists.count = {};
  if (slice.ListCount() == 0) return OrcOk;
  const auto initialLists = [&] {
    return OrcDpbInitRefLists(dpb_.inputGop->Pictures(), {&picture, slice.Structure()}, slice.Type(),
                              start.sps.pic_order_cnt_type == 0);
  };
  lists = initialLists();
  if (lists.count[0] == 0) {
    ORC_TRY(OrcDpbSubstituteMissingRefs(picture));
    lists = initialLists();
  }
  OrcDpbReorderRefLists(lists, dpb_.inputGop->Pictures(), slice, dpb_.maxFrameNum);
  return OrcOk;
}

OrcStatus OrcPictureStore::FinishPicture(const OrcPictureStart& start, OrcDecodedPicture& picture) {
  const OrcStructure structure = start.header.Structure();
  picture.decodedFields |= structure;
  picture.isComplete = true;
  if (picture.codedAsReference) {
    if (previousReference_) previousReference_->inUse = false;
    previousReference_ = &picture;
    picture.inUse = true;

    const bool reset = OrcDpbApplyMmco(dpb_.inputGop->Pictures(), picture, structure, start.header.marking);
    if (reset) OrcDpbMmcoReset(picture, structure);
    dpb_.inputGop->prevRefFrameNum = dpb_.lastRefFrameNum = picture.frameNum;
  }
  return OrcDpbUpdateAfterPicture(dpb_);
}

// The two fields of a frame follow each other directly (H.264 3.30, 3.31).
OrcDecodedPicture* OrcPictureStore::OrcDpbPairFields(const OrcPictureStart& start) const {
  const OrcSliceHeader& header = start.header;
  OrcDecodedPicture* last = lastStarted_[start.auxiliary];
  if (!last || !last->heldByDpb || last->isAuxiliary != start.auxiliary) return nullptr;
  if (!header.field_pic_flag || last->decodedFields != ~header.Structure() || header.IsIdr()) return nullptr;
  const bool isReference = header.IsReference() && !start.auxiliary;
  return last->frameNum == header.frame_num && last->codedAsReference == isReference ? last : nullptr;
}

void OrcPictureStore::PrepareGop(const OrcPictureStart& start) {
  const OrcSliceHeader& header = start.header;
  if (!dpb_.inputGop || (header.IsIdr() && !start.auxiliary)) {
    OpenGop();
    dpb_.inputGop->prevRefFrameNum = header.frame_num;
    pocTrackerEnabled_ = !header.IsIdr();
  }
  // Before anything takes a picture from the pool.
  OrcDpbRetireOldGops(dpb_);
  if (start.auxiliary) return;
  if (start.resetAtIntra && header.Type() == kSliceI) {
    OrcDpbUnmarkGop(dpb_.inputGop->Pictures());
    OrcDpbReleasePictures(OrcRelease::kAll, *dpb_.inputGop);
    pocTracker_.reset();
  }
  OrcDpbFillFrameNumGap(start);
  OrcDpbReleasePictures(OrcRelease::kFinished, *dpb_.inputGop);
}

void OrcPictureStore::OpenGop() {
  OrcDpbStartGop(true, dpb_);
  pocTrackerEnabled_ = false;
  pocTracker_.reset();
}

// H.264 8.2.5.2.
void OrcPictureStore::OrcDpbFillFrameNumGap(const OrcPictureStart& start) {
  const OrcSliceHeader& header = start.header;
  const int mask = dpb_.maxFrameNum - 1;
  const int missing = ((header.frame_num - dpb_.inputGop->prevRefFrameNum) & mask) - 1;
  if (missing <= 0) return;

  if (!start.sps.gaps_in_frame_num_value_allowed_flag) {
    // Pictures were lost or passed over. At an intra reference picture decoding begins anew.
    if (header.Type() != kSliceI || !header.IsReference()) return;
    pocState_.prevPocMsb = pocState_.prevPocLsb = 0;
    pocTrackerEnabled_ = true;
    pocTracker_.reset();
    return;
  }

  // The sliding window would push out all but the last of them. The order counts need no more either: they only have
  // to see frame_num wrap, which it does at most once.
  const int kept = std::min({missing, std::max(dpb_.refLimit, 1), kMaxRefIdxCount});
  for (int frameNum = header.frame_num - kept; frameNum < header.frame_num; ++frameNum) {
    if (AddNonExistingFrame(start.sps, frameNum & mask) != OrcOk) return;
  }
}

OrcStatus OrcPictureStore::AddNonExistingFrame(const OrcSps& sps, int frameNum) {
  OrcDecodedPicture* frame = nullptr;
  ORC_TRY(Enter(frame));
  MakeStandIn(*frame, frameNum, 0);
  frame->nonExisting = true;
  const OrcFieldCounts counts = OrcPocSkipFrame(sps, frameNum, pocState_);
  frame->topPoc = counts.top;
  frame->bottomPoc = counts.bottom;
  frame->poc = counts.Poc();

  dpb_.inputGop->prevRefFrameNum = frameNum;
  OrcDpbWrapFrameNums(dpb_.inputGop->Pictures(), frameNum, dpb_.maxFrameNum);
  return OrcDpbUpdateAfterPicture(dpb_);
}

OrcStatus OrcPictureStore::OrcDpbSubstituteMissingRefs(const OrcDecodedPicture& current) {
  // Entering a picture into a full GOP would release the current one, which is not marked yet.
  if (dpb_.inputGop->count == kMaxGopPictures) return OrcErrBadData;
  OrcDecodedPicture* frame = nullptr;
  ORC_TRY(Enter(frame));
  MakeStandIn(*frame, 0, kGrey);
  frame->sampleId = current.sampleId == 0 ? 0 : std::max<uint32_t>(current.sampleId - 1, 1);
  return OrcOk;
}

OrcStatus OrcPictureStore::Enter(OrcDecodedPicture*& picture) {
  picture = pool_.OrcPicPoolGet();
  if (!picture) return pool_.Count() == kMaxPoolPictures ? OrcErrBadData : OrcErrNoMemory;
  return OrcDpbGopAddPicture(*picture, dpb_);
}

void OrcPictureStore::OrcDpbSetPictureInfo(const OrcPictureStart& start, OrcDecodedPicture& picture) {
  const OrcSliceHeader& header = start.header;
  picture.sampleId = start.sampleId;
  picture.sliceType = header.slice_type;
  picture.isIdr = header.IsIdr();
  picture.frameNum = picture.frameNumWrap = header.frame_num;
  picture.isAuxiliary = start.auxiliary;
  picture.codedAsReference = header.IsReference() && !start.auxiliary;

  if (!pocTracker_) pocTracker_ = counts_.Poc();
  picture.pocBelowPrevious = pocTrackerEnabled_ && counts_.Poc() < *pocTracker_ && header.Type() != kSliceI;
}

// How the frame is laid out: as fields or macroblock pairs, and within what window it is shown.
void OrcPictureStore::OrcDpbSetupPicture(const OrcPictureStart& start, OrcDecodedPicture& picture) {
  picture.codedAsFields = start.header.field_pic_flag;
  picture.isMbaff = start.header.mbaffFrame;
  picture.geometry = OrcDecPictureGeometry(start.sps);
}

// Until its second field arrives, a frame has the count of its first field for both.
void OrcPictureStore::SetCounts(OrcDecodedPicture& picture, OrcStructure structure) const {
  const OrcStructure fields = structure | ~picture.decodedFields;
  if (Includes(fields, kTopField)) picture.topPoc = counts_.top;
  if (Includes(fields, kBottomField)) picture.bottomPoc = counts_.bottom;
  picture.poc = std::min(picture.topPoc, picture.bottomPoc);
}

// Only a damaged stream, or one that was entered twice, gives two short-term frames the same number.
void OrcPictureStore::OrcDpbDropStaleRefs(const OrcDecodedPicture& current) {
  for (OrcPicture* picture : dpb_.inputGop->Pictures()) {
    if (picture == &current || picture->shortTermFields == kNoField || picture->frameNum != current.frameNum) continue;
    picture->shortTermFields = kNoField;
    picture->outputDone = true;
  }
}

// A caller that numbers its samples shows by a jump in the numbers that it has moved elsewhere in the stream.
void OrcPictureStore::OrcDpbDropAgedPictures(uint32_t sampleId) {
  const OrcPictureSpan inputPictures = dpb_.inputGop->Pictures();
  auto references = std::count_if(inputPictures.begin(), inputPictures.end(),
                                  [](const OrcPicture* picture) { return picture->IsReference(); });
  for (int index = 0; index < pool_.Count(); ++index) {
    OrcPicture& picture = *pool_.OrcPicPoolGetByIndex(index);
    if (!picture.heldByDpb || picture.sampleId == 0 || picture.IsLongTerm() || !IsStale(picture, sampleId)) continue;
    if (picture.IsReference() && references-- < kMinReferencesToDropAged) continue;
    if (&picture == lastStarted_[false] || &picture == lastStarted_[true]) continue;
    picture.SetReference(false);
    picture.outputDone = true;
  }
}

// After memory_management_control_operation 5 the picture counts as the first of a new sequence (H.264 8.2.1).
void OrcPictureStore::OrcDpbMmcoReset(OrcDecodedPicture& picture, OrcStructure structure) {
  counts_ = OrcPocRebase(counts_, pocState_);
  SetCounts(picture, structure);
  picture.frameNum = picture.frameNumWrap = 0;

  OrcDpbGopRemovePicture(picture, *dpb_.inputGop);
  OpenGop();
  static_cast<void>(OrcDpbGopAddPicture(picture, dpb_));  // an empty GOP has room
}

}  // namespace orcane
