// The hardware H.264 decoder. It delivers textures of the client's Direct3D device, in decoding order. Whatever it
// refuses in StartSession is left to the software decoder.

#pragma once

#include <kestrix/plugin.h>

namespace kestrix {

KXStatus DXVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut);

}  // namespace kestrix
