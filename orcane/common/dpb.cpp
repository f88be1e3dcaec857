/*
 * Keeps the ring of GOPs and decides when a picture leaves it. OrcDpbStartGop has to run before
 * pictures are added or the buffer is updated, since both use the input GOP without a null check.
 * After each picture, marking takes references away and a release then drops what is finished,
 * while the output GOP moves towards the input GOP. Every removal goes through ReleaseIf, which
 * keeps the list, its count and `heldByDpb` in step.
 */
#include "orcane/common/dpb.h"

#include <algorithm>

namespace orcane {
namespace {

template <class Predicate>
void ReleaseIf(OrcDpbGop& gop, Predicate released) {
  // Compacts the list in place and keeps its order. `kept` never passes the entry being read, so
  // no unread pointer is overwritten.
  int kept = 0;
  for (OrcPicture* picture : gop.Pictures()) {
    if (released(*picture)) {
      picture->ReleaseWorkBuffers();
      picture->heldByDpb = false;
    } else {
      gop.pictures[kept++] = picture;
    }
  }
  gop.count = kept;
}

void Clear(OrcDpbGop& gop) {
  OrcDpbReleasePictures(OrcRelease::kAll, gop);
  gop.prevRefFrameNum = 0;
}

// The encoder's marking in place of the sliding window. It serves the one picture that it was made for.
void OrcDpbSlidingWindowEnc(OrcDpb& dpb, OrcDpbGop& gop) {
  OrcDpbUnmarkFrame(gop.Pictures(), dpb.explicitMarking->frameNumWrap);
  dpb.explicitMarking.reset();
}

OrcStatus MarkAndRelease(OrcDpb& dpb, OrcDpbGop& gop) {
  OrcStatus status = OrcOk;
  if (dpb.explicitMarking) {
    OrcDpbSlidingWindowEnc(dpb, gop);
  } else {
    status = OrcDpbSlidingWindow(gop.Pictures(), dpb.refLimit);
  }
  // Has to follow the marking, because a picture that has just lost its last reference mark can go
  // at once if it has been output. This also runs when the sliding window reports an error.
  OrcDpbReleasePictures(OrcRelease::kFinished, gop);
  return status;
}

}  // namespace

void OrcDpbResetGops(OrcDpb& dpb) {
  for (OrcDpbGop& gop : dpb.gops) Clear(gop);
  dpb.inputGop = dpb.outputGop = nullptr;
  dpb.lastRefFrameNum = 0;
  dpb.explicitMarking.reset();
}

void OrcDpbCreate(const OrcSps& sps, OrcDpb& dpb) {
  dpb.refLimit = sps.num_ref_frames;
  dpb.maxFrameNum = sps.MaxFrameNum();
  OrcDpbResetGops(dpb);
}

OrcDpbGop* OrcDpbGopNext(OrcDpb& dpb, const OrcDpbGop* gop) {
  return &dpb.gops[gop ? (gop - dpb.gops.data() + 1) % kGopRingSize : 0];
}

OrcDpbGop* OrcDpbNextPendingGop(OrcDpb& dpb, const OrcDpbGop* from, const OrcDpbGop* limit) {
  OrcDpbGop* gop = OrcDpbGopNext(dpb, from);
  // The step count ends the search after one round of the ring, even if `limit` is never met.
  for (int step = 1; step < kGopRingSize && gop != limit && !OrcDpbGopHasUnoutput(*gop); ++step) {
    gop = OrcDpbGopNext(dpb, gop);
  }
  return gop;
}

void OrcDpbStartGop(bool isIdr, OrcDpb& dpb) {
  if (dpb.inputGop && !isIdr) return;
  dpb.inputGop = OrcDpbGopNext(dpb, dpb.inputGop);
  // The ring is full when the new input GOP is the one still being output. Output then skips
  // ahead, and Clear below drops whatever the old GOP had not shown. If no other GOP has anything
  // to show, the search ends at the input GOP itself.
  if (dpb.inputGop == dpb.outputGop) dpb.outputGop = OrcDpbNextPendingGop(dpb, dpb.outputGop, dpb.inputGop);
  if (!dpb.outputGop) dpb.outputGop = dpb.inputGop;
  Clear(*dpb.inputGop);
}

OrcStatus OrcDpbGopAddPicture(OrcPicture& picture, OrcDpb& dpb) {
  OrcDpbGop& gop = *dpb.inputGop;
  // This may drop pictures that were never output. If all 68 are references nothing is freed, and
  // the new picture is refused without being marked as held.
  if (gop.count == kMaxGopPictures) OrcDpbReleaseNonRefs(gop);
  if (gop.count == kMaxGopPictures) return OrcErrBadData;
  gop.pictures[gop.count++] = &picture;
  picture.heldByDpb = true;
  return OrcOk;
}

void OrcDpbGopRemovePicture(OrcPicture& picture, OrcDpbGop& gop) {
  ReleaseIf(gop, [&picture](const OrcPicture& listed) { return &listed == &picture; });
}

bool OrcDpbGopHasUnoutput(const OrcDpbGop& gop) {
  const OrcPictureSpan pictures = gop.Pictures();
  return std::any_of(pictures.begin(), pictures.end(), [](const OrcPicture* picture) { return !picture->outputDone; });
}

bool OrcDpbGopHasPending(const OrcDpbGop& gop) {
  const OrcPictureSpan pictures = gop.Pictures();
  return std::any_of(pictures.begin(), pictures.end(),
                     [](const OrcPicture* picture) { return !picture->isComplete && !picture->encoderCoded; });
}

void OrcDpbReleasePictures(OrcRelease which, OrcDpbGop& gop) {
  ReleaseIf(gop, [which](const OrcPicture& picture) {
    return which == OrcRelease::kAll || (!picture.IsReference() && picture.outputDone);
  });
}

void OrcDpbReleaseNonRefs(OrcDpbGop& gop) {
  ReleaseIf(gop, [](const OrcPicture& picture) { return !picture.IsReference(); });
}

void OrcDpbAdvanceOutputGop(OrcDpb& dpb) {
  // An empty GOP has nothing to output and is passed over too. The input GOP is never passed, as
  // more pictures may still enter it.
  while (dpb.outputGop != dpb.inputGop && !OrcDpbGopHasUnoutput(*dpb.outputGop)) {
    // Remaining references can go as well, since no later GOP refers to them.
    OrcDpbReleasePictures(OrcRelease::kAll, *dpb.outputGop);
    dpb.outputGop = OrcDpbGopNext(dpb, dpb.outputGop);
  }
}

void OrcDpbRetireOldGops(OrcDpb& dpb) {
  for (OrcDpbGop& gop : dpb.gops) {
    if (&gop == dpb.inputGop) continue;
    OrcDpbUnmarkGop(gop.Pictures());
    // Pictures still waiting for output stay listed, now without reference marks.
    OrcDpbReleasePictures(OrcRelease::kFinished, gop);
  }
}

OrcStatus OrcDpbUpdateAfterPicture(OrcDpb& dpb) {
  if (dpb.outputGop != dpb.inputGop) {
    // The encoder codes from the output GOP, so that is where its marking belongs.
    ORC_TRY(MarkAndRelease(dpb, *dpb.outputGop));
    OrcDpbAdvanceOutputGop(dpb);
  }
  // Where the GOPs differ, an explicit marking was used up on the output GOP, so this call falls
  // back to the sliding window.
  return MarkAndRelease(dpb, *dpb.inputGop);
}

}  // namespace orcane
