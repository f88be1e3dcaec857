#include "orcane/encoder/frame_store.h"

#include <algorithm>

#include "orcane/common/picture_pool.h"

namespace orcane {
namespace {

constexpr int kAllSlicesI = kSliceI + 5;

// The picture with the smallest order count among those that `qualifies`, or null. The searches take no order of the
// GOP's list for granted.
template <class Predicate>
OrcEncoderPicture* Earliest(const OrcDpbGop& gop, Predicate qualifies) {
  OrcEncoderPicture* earliest = nullptr;
  for (OrcPicture* listed : gop.Pictures()) {
    auto* picture = static_cast<OrcEncoderPicture*>(listed);
    if (qualifies(*picture) && (!earliest || picture->poc < earliest->poc)) earliest = picture;
  }
  return earliest;
}

bool IsUncoded(const OrcEncoderPicture& picture) { return !picture.isComplete; }

// A second field is selected right after its first, so the searches for a picture to code pass over it.
bool StartsFrame(const OrcEncoderPicture& picture) { return IsUncoded(picture) && !picture.isSecondField; }

OrcEncoderPicture* OrcFrameStoreEarliestUncoded(const OrcDpbGop& gop) { return Earliest(gop, StartsFrame); }

OrcEncoderPicture* OrcFrameStoreNextUncodedAfter(const OrcDpbGop& gop, int32_t poc) {
  return Earliest(gop, [=](const OrcEncoderPicture& picture) { return picture.poc > poc && StartsFrame(picture); });
}

// The earliest uncoded picture that is no reference; rate control takes it for a hint.
const OrcEncoderPicture* OrcFrameStoreOldestFree(const OrcDpbGop& gop) {
  return Earliest(gop, [](const OrcEncoderPicture& picture) { return IsUncoded(picture) && !picture.isReference; });
}

// The reference frame with the smallest order count above `poc`, or null.
const OrcEncoderPicture* OrcFrameStoreNextRefAfter(const OrcDpbGop& gop, int32_t poc) {
  return Earliest(gop, [=](const OrcEncoderPicture& other) {
    return other.poc > poc && other.isReference && !other.isSecondField;
  });
}

// The k-th reference frame after `poc`, or null; null also for k < 1.
const OrcEncoderPicture* OrcFrameStoreNextRef(const OrcDpbGop& gop, int k, int32_t poc) {
  const OrcEncoderPicture* reference = nullptr;
  for (int i = 0; i < k; ++i) {
    reference = OrcFrameStoreNextRefAfter(gop, reference ? reference->poc : poc);
    if (!reference) break;
  }
  return reference;
}

// Whether the reference frame that the picture's level tells it to wait for is coded.
bool IsReady(const OrcEncoderPicture& picture, const OrcDpbGop& gop, int32_t latestRefPoc) {
  if (picture.levelCode == 0) return true;
  const OrcEncoderPicture* awaited = OrcFrameStoreNextRef(gop, picture.levelCode, picture.poc);

  // The anchor may have left a small buffer already, which must not make the picture wait for the next one.
  if (!awaited || awaited->poc > latestRefPoc) return picture.poc < latestRefPoc;
  return awaited->isComplete;
}

// Both fields of a frame are references or neither is, they are coded together, and only the first can be IDR.
OrcPicCodingType SecondFieldType(const OrcPicCodingType& first, const OrcPicCodingType& decided) {
  if (!first.isReference || !first.baseLevel) return first;
  const OrcFrameType type = OrcApiFrameTypeIsIntra(decided.frameType) ? OrcFrameType::kI : OrcFrameType::kP;
  return OrcGopSetCodingType(type, first.temporalLayers.layer, first.temporalLayers.count);
}

// The distance of a short-term reference from the current picture in picture numbers (H.264 8.2.4.1).
int PicNumDistance(const OrcEncoderPicture& current, const OrcPicture& reference) {
  const int frames = current.frameNum - reference.frameNumWrap;
  return current.contents == kFrame ? frames : 2 * frames + (reference.contents == current.contents ? 0 : 1);
}

}  // namespace

OrcFrameStore::OrcFrameStore(const OrcSps& sps, const OrcPps& pps, const OrcEncoderSettings& settings)
    : maxActiveRefs_{pps.num_ref_idx_l0_default_active_minus1 + 1, pps.num_ref_idx_l1_default_active_minus1 + 1},
      hierarchical_(settings.bPyramidDepth > 2),
      explicitMarking_(settings.explicitMarking) {
  OrcDpbCreate(sps, dpb_);
  waiting_.reserve(kMaxPoolPictures);
}

void OrcFrameStore::OrcFrameStoreAddPicture(OrcEncoderPicture& picture) {
  SettleType(picture);
  if (picture.forceIntra) picture.sliceType = kAllSlicesI;
  if (picture.isIdr) nextPoc_ = 0;
  picture.poc = picture.topPoc = picture.bottomPoc = nextPoc_;
  nextPoc_ += picture.contents == kFrame ? 2 : 1;
  picture.outputDone = false;
  picture.heldByDpb = true;
  waiting_.push_back(&picture);
}

std::optional<OrcEncSelection> OrcFrameStore::OrcFrameStoreSelectNext(bool draining) {
  EnterWaitingPictures();
  OrcEncoderPicture* picture = dpb_.outputGop ? Choose(draining) : nullptr;
  if (!picture) return std::nullopt;

  OrcEncSelection selection;
  selection.picture = picture;
  selection.oldestFree = OrcFrameStoreOldestFree(*dpb_.outputGop);
  AssignFrameNum(*picture);
  BuildLists(selection);
  if (explicitMarking_ && picture->isReference && !picture->isSecondField) PlanExplicitMarking(selection);

  openFrame_ = picture->contents != kFrame && !picture->isSecondField ? std::optional(picture->poc) : std::nullopt;
  if (picture->isReference) latestRefPoc_ = picture->isIdr ? 0 : std::max(latestRefPoc_, picture->poc);
  picture->SetReference(picture->isReference);
  picture->isComplete = picture->outputDone = true;
  OrcDpbUpdateAfterPicture(dpb_);
  return selection;
}

bool OrcFrameStore::HasPending() const {
  return !waiting_.empty() || std::any_of(dpb_.gops.begin(), dpb_.gops.end(), OrcDpbGopHasUnoutput);
}

void OrcFrameStore::SettleType(OrcEncoderPicture& picture) {
  const OrcPicCodingType decided = picture;
  if (picture.isSecondField) {
    idrOwed_ |= decided.gopIdr;
    picture.ApplyCodingType(SecondFieldType(firstFieldType_, decided));
    return;
  }
  if (std::exchange(idrOwed_, false) && !decided.gopIdr) {
    picture.ApplyCodingType(OrcGopSetCodingType(OrcFrameType::kIdr, 0, decided.temporalLayers.count));
  }
  firstFieldType_ = picture;
}

bool OrcFrameStore::HasRoomFor(const OrcEncoderPicture& picture) {
  if (picture.isIdr) return OrcDpbGopNext(dpb_, dpb_.inputGop) != dpb_.outputGop;
  return dpb_.inputGop->count < kMaxGopPictures;
}

void OrcFrameStore::EnterWaitingPictures() {
  auto next = waiting_.begin();
  for (; next != waiting_.end() && HasRoomFor(**next); ++next) {
    OrcDpbStartGop((*next)->isIdr, dpb_);
    if (OrcDpbGopAddPicture(**next, dpb_) != OrcOk) break;
  }
  waiting_.erase(waiting_.begin(), next);
  OrcDpbAdvanceOutputGop(dpb_);
}

OrcEncoderPicture* OrcFrameStore::Choose(bool draining) const {
  const OrcDpbGop& gop = *dpb_.outputGop;
  if (openFrame_) return Earliest(gop, [&](const OrcEncoderPicture& field) { return field.poc == *openFrame_ + 1; });

  // The candidates in order count, each one the next after the last.
  for (OrcEncoderPicture* candidate = OrcFrameStoreEarliestUncoded(gop); candidate;
       candidate = OrcFrameStoreNextUncodedAfter(gop, candidate->poc)) {
    if (IsReady(*candidate, gop, latestRefPoc_)) return candidate;
  }

  // When the awaited references can no longer come, a B picture makes do with the earlier ones.
  const bool closed = draining || &gop != dpb_.inputGop || !waiting_.empty();
  return closed ? OrcFrameStoreEarliestUncoded(gop) : nullptr;
}

void OrcFrameStore::AssignFrameNum(OrcEncoderPicture& picture) {
  const bool isReference = picture.isReference;
  if (picture.isIdr) {
    picture.frameNum = 0;
  } else if (isReference && picture.isSecondField) {
    picture.frameNum = dpb_.lastRefFrameNum;
  } else {
    picture.frameNum = (dpb_.lastRefFrameNum + 1) % dpb_.maxFrameNum;
  }
  if (isReference) dpb_.lastRefFrameNum = dpb_.outputGop->prevRefFrameNum = picture.frameNum;
  OrcDpbWrapFrameNums(dpb_.outputGop->Pictures(), picture.frameNum, dpb_.maxFrameNum);
}

void OrcFrameStore::BuildLists(OrcEncSelection& selection) const {
  const OrcEncoderPicture& picture = *selection.picture;
  if (picture.Type() == kSliceI) return;
  OrcRefListSet& lists = selection.lists;
  lists = OrcDpbInitRefLists(dpb_.outputGop->Pictures(), {&picture, picture.contents}, picture.Type());
  if (hierarchical_ && picture.Type() == kSliceP) PutNearestReferenceFirst(selection);
  for (int list = 0; list < 2; ++list) lists.count[list] = std::min(lists.count[list], maxActiveRefs_[list]);
}

// The initial list of a P picture begins with the reference coded last, which in a pyramid is a B picture.
void OrcFrameStore::PutNearestReferenceFirst(OrcEncSelection& selection) const {
  const OrcPicture* nearest = OrcDpbFindPrevRefByPoc(dpb_.outputGop->Pictures(), selection.picture->poc);
  const auto first = selection.lists.list[0].begin();
  const auto end = first + selection.lists.count[0];
  const auto entry = std::find_if(first, end, [=](const OrcRefPicture& ref) { return ref.picture == nearest; });
  if (entry == first || entry == end) return;
  std::rotate(first, entry, entry + 1);

  OrcListModifications& modifications = selection.list0Modifications;
  modifications.ref_pic_list_modification_flag = true;
  modifications.operations[modifications.count++] = {kSubtractPicNum, PicNumDistance(*selection.picture, *nearest) - 1};
}

// When there is no room for the picture, the reference that is shown first makes way rather than the one coded first.
void OrcFrameStore::PlanExplicitMarking(OrcEncSelection& selection) {
  const OrcPictureSpan pictures = dpb_.outputGop->Pictures();
  const auto isReferenceFrame = [](const OrcPicture* picture) {
    return picture->isComplete && picture->IsReference() && !picture->isSecondField;
  };
  if (std::count_if(pictures.begin(), pictures.end(), isReferenceFrame) < dpb_.refLimit) return;

  const int frameNumWrap = (*std::find_if(pictures.begin(), pictures.end(), isReferenceFrame))->frameNumWrap;
  OrcRefPicMarking& marking = selection.marking;
  marking.adaptive_ref_pic_marking_mode_flag = true;
  for (const OrcPicture* picture : pictures) {
    if (!picture->isComplete || !picture->IsReference() || picture->frameNumWrap != frameNumWrap) continue;
    marking.operations[marking.count++] = {kMmcoUnmarkShortTerm, PicNumDistance(*selection.picture, *picture) - 1};
  }
  dpb_.explicitMarking = OrcUnmarkCommand{marking.operations[0].difference_of_pic_nums_minus1, frameNumWrap};
}

}  // namespace orcane
