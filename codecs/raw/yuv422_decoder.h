// The decoder for uncompressed "2vuy" samples, whose rows lie (sample length / height) bytes apart. It is neither built
// in nor exported.

#pragma once

#include <kestrix/plugin.h>

namespace kestrix {

KXStatus YUV422VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut);

}  // namespace kestrix
