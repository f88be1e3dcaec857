// The last stage of a macroblock in either kind of video packet: from the bits of its blocks to samples.

#pragma once

#include "codecs/mpeg4/context.h"

namespace kestrix::mpeg4 {

// Stores an intra macroblock at the packet's position, or adds an inter macroblock's residual to the prediction that
// is there. Then it counts the macroblock for the post-filter and moves the packet on.
Status MPEG4Core_DecodeTexture(MPEG4DecoderContext& context, VideoPacket& packet, const MPEG4MacroblockParams& mb);

}  // namespace kestrix::mpeg4
