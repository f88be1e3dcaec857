// The picture that shows a frame's name and predictions.

#pragma once

#include <kestrix/platform/wexa.h>

#include "codecs/ipbtest/frame_strings.h"

namespace kestrix::ipb {

// The buffer is ARGB or BGRA, of any size; what does not fit is clipped.
void TestIPBVideoDecoder_RenderFrame(WXPixelBufferRef buffer, const FrameStrings& frame);

}  // namespace kestrix::ipb
