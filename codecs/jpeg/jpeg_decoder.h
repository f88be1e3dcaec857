#pragma once

#include <kestrix/plugin.h>

namespace kestrix {

// One complete JPEG image in each sample. Progressive images are accepted for the codec type 'jpeg' only.
KXStatus JPEGVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut);

}  // namespace kestrix
