#include "codecs/h264/frame_selector.h"

#include <algorithm>

#include "platform/cxx/values.h"

namespace kestrix::h264 {

bool FrameSelector::ShouldDecodeFrame(BQDictionaryRef attachments) {
  if (!attachments) {
    dependentDropPending_ = false;
    return true;
  }
  const bool dependedOn = ToBoolean(Get(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers)).value_or(true);
  const bool sync = !IsTrue(Get(attachments, kZDSampleAttachmentKey_NotSync));
  const bool independent = sync || IsTrue(Get(attachments, kZDSampleAttachmentKey_PartialSync));

  const bool wanted = mode == Mode::kAllFrames || (mode == Mode::kNonDroppableFrames && dependedOn) ||
                      (mode == Mode::kIFrames && independent) || (mode == Mode::kKeyFrames && sync);
  const bool decoded = wanted && PassesThinning() && (independent || !dependentDropPending_);
  if (decoded && independent) dependentDropPending_ = false;
  if (!decoded && dependedOn) dependentDropPending_ = true;
  return decoded;
}

bool FrameSelector::PassesThinning() {
  deliveryAccumulator_ += reducedFrameDelivery;
  if (deliveryAccumulator_ < 1.0) return false;
  deliveryAccumulator_ = std::min(deliveryAccumulator_ - 1.0, 1.0);
  return true;
}

}  // namespace kestrix::h264
