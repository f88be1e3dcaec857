#include "codecs/h264/frame_selector.h"

#include <algorithm>

namespace kestrix::h264 {

bool FrameSelector::H264VideoDecoder_ShouldDecodeFrame(BQDictionaryRef attachments) {
  if (!attachments) {
    dependentDropPending_ = false;
    return true;
  }
  const FrameRole role = FrameRole::Of(attachments);
  const bool decoded = role.IsWanted(mode) && PassesThinning() && (role.independent || !dependentDropPending_);
  // Only a decoded independent frame ends the drop: frames after an independent one that was dropped could refer to
  // nothing that was decoded.
  if (decoded && role.independent) dependentDropPending_ = false;
  if (!decoded && role.dependedOn) dependentDropPending_ = true;
  return decoded;
}

bool FrameSelector::PassesThinning() {
  deliveryAccumulator_ += reducedFrameDelivery;
  if (deliveryAccumulator_ < 1.0) return false;
  deliveryAccumulator_ = std::min(deliveryAccumulator_ - 1.0, 1.0);
  return true;
}

}  // namespace kestrix::h264
