/*
 * Picks pictures for display from a chain of GOPs and gives up those that will not be shown. The
 * chain runs from `outputGop`, the oldest, to `inputGop`, the newest. Its functions meet in
 * `outputDone`: the selection passes over pictures that have it, staleness sets it, and
 * reinstating a picture clears it.
 */
#include "orcane/decoder/pictures/output_order.h"

#include <algorithm>

namespace orcane {
namespace {

constexpr uint32_t kMaxSampleDistance = 40;

void OrcDpbMarkStale(const OrcDpbGop& gop, uint32_t sampleId) {
  for (OrcPicture* picture : gop.Pictures()) picture->outputDone |= IsStale(*picture, sampleId);
}

}  // namespace

OrcDecodedPicture* OrcDpbNextOutput(OrcDpb& dpb, bool auxiliary) {
  if (!dpb.outputGop) return nullptr;
  OrcDpbAdvanceOutputGop(dpb);
  OrcDecodedPicture* next = nullptr;
  for (OrcPicture* listed : dpb.outputGop->Pictures()) {
    OrcDecodedPicture& picture = AsDecoded(*listed);
    if (picture.outputDone || picture.isAuxiliary != auxiliary) continue;
    if (!next || picture.poc < next->poc) next = &picture;
  }
  // Completeness is tested only after the choice, so an unfinished picture with the smallest count
  // holds back complete ones with larger counts.
  return next && next->isComplete ? next : nullptr;
}

OrcDecodedPicture* OrcDpbFindBySampleId(OrcDpb& dpb, uint32_t sampleId, bool auxiliary) {
  OrcDecodedPicture* found = nullptr;
  for (const OrcDpbGop* gop = dpb.outputGop; gop; gop = gop == dpb.inputGop ? nullptr : OrcDpbGopNext(dpb, gop)) {
    for (OrcPicture* listed : gop->Pictures()) {
      OrcDecodedPicture& picture = AsDecoded(*listed);
      // There is no early exit: GOPs are walked oldest first, and a later match replaces an
      // earlier one.
      if (!picture.isStandIn && picture.sampleId == sampleId && picture.isAuxiliary == auxiliary) found = &picture;
    }
  }
  return found;
}

bool IsStale(const OrcPicture& picture, uint32_t sampleId) {
  // Both differences are unsigned and wrap, so the smaller one is the distance in either
  // direction, even where the numbers wrap: 5 and 4294967290 are 11 apart, which is not stale.
  return std::min(picture.sampleId - sampleId, sampleId - picture.sampleId) > kMaxSampleDistance;
}

OrcStatus OrcDpbFlushOutputGops(OrcDpb& dpb, uint32_t sampleId) {
  if (!dpb.inputGop) return OrcErrBufferNotStarted;
  OrcDpbGop* gop = OrcDpbNextPendingGop(dpb, dpb.inputGop, dpb.inputGop);
  if (gop == dpb.inputGop) OrcDpbMarkStale(*gop, sampleId);
  for (; gop != dpb.inputGop; gop = OrcDpbNextPendingGop(dpb, gop, dpb.inputGop)) {
    OrcDpbMarkStale(*gop, sampleId);
    OrcDpbReleasePictures(gop->count == 1 ? OrcRelease::kAll : OrcRelease::kFinished, *gop);
  }
  return OrcOk;
}

OrcDecodedPicture* BufMgtReinstate(OrcDpb& dpb, uint32_t sampleId) {
  OrcDecodedPicture* picture = OrcDpbFindBySampleId(dpb, sampleId, false);
  if (!picture) return nullptr;
  picture->outputDone = false;
  picture->shownFields = kNoField;
  return picture;
}

void OrcDpbReleaseAll(OrcDpb& dpb) {
  if (!dpb.inputGop) return;
  OrcDpbReleasePictures(OrcRelease::kAll, *dpb.inputGop);
  OrcDpbReleasePictures(OrcRelease::kAll, *dpb.outputGop);
}

}  // namespace orcane
