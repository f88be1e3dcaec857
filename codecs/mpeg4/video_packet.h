// The macroblocks of one video packet, from its position, which lies inside the picture, up to the next resync marker
// or the end of the VOP.

#pragma once

#include "codecs/mpeg4/context.h"

namespace kestrix::mpeg4 {

// Each macroblock comes whole (ISO/IEC 14496-2 6.2.6).
Status MPEG4Core_DecodeCombinedVOP(MPEG4DecoderContext& context, VideoPacket& packet);

// Motion or DC values of all macroblocks come first, then the rest of their headers, then their texture (6.2.5.3).
Status MPEG4Core_DecodePartitionedVOP(MPEG4DecoderContext& context, VideoPacket& packet);

}  // namespace kestrix::mpeg4
