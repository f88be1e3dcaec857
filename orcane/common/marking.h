// Reference picture marking (H.264 8.2.5) among the pictures of one GOP.

#pragma once

#include "orcane/common/ref_lists.h"
#include "orcane/os/status.h"

namespace orcane {

// Derives every FrameNumWrap as seen from a picture with `currentFrameNum` (8.2.4.1).
void OrcDpbWrapFrameNums(OrcPictureSpan pictures, int currentFrameNum, int maxFrameNum);

// The sliding window (8.2.5.3), run once the new picture is complete and marked: the oldest short-term frames go until
// `refLimit`, but at least 1, remain. OrcErrBadData when that took more than one frame, or could not be done.
OrcStatus OrcDpbSlidingWindow(OrcPictureSpan pictures, int refLimit);

// Unmarks the complete short-term frame, or both fields, with that FrameNumWrap.
void OrcDpbUnmarkFrame(OrcPictureSpan pictures, int frameNumWrap);

void OrcDpbUnmarkGop(OrcPictureSpan pictures);

// Marks the frame or field `structure` of `current`, which is one of `pictures`, after the commands of `marking`
// (8.2.5.1, 8.2.5.4). A command that names no reference does nothing. Returns whether one of them was a reset; the
// caller then renumbers the picture and begins a new GOP.
bool OrcDpbApplyMmco(OrcPictureSpan pictures, OrcPicture& current, OrcStructure structure,
                     const OrcRefPicMarking& marking);

}  // namespace orcane
