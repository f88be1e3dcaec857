// The built-in software H.264 encoder.
#pragma once

#include <kestrix/plugin.h>

namespace kestrix {

KXStatus H264VideoEncoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoEncoderRef* encoderOut);

}  // namespace kestrix
