#pragma once

#include "codecs/h264/frame_mode.h"

namespace kestrix::h264 {

// Decides from a sample's attachments whether a client that wants only some frames gets this one.
class FrameSelector {
 public:
  // A sample without attachments is always decoded.
  bool H264VideoDecoder_ShouldDecodeFrame(BQDictionaryRef attachments);

  FrameMode mode = FrameMode::kAllFrames;
  double reducedFrameDelivery = 1.0;  // the share, 0 to 1, of the frames of that mode

 private:
  bool PassesThinning();

  double deliveryAccumulator_ = 0.0;

  // A frame that others may depend on has been dropped since the last independent frame that was decoded.
  bool dependentDropPending_ = false;
};

}  // namespace kestrix::h264
