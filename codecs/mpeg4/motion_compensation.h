// Predicts a macroblock of the current frame from the padded reference (ISO/IEC 14496-2 7.6). The residual is added
// in place afterwards.

#pragma once

#include "codecs/mpeg4/context.h"

namespace kestrix::mpeg4 {

// Reads the vectors of a macroblock that has any, enters it in the motion field, and predicts it unless it is intra.
Status MPEG4Core_PredictMacroblock(MPEG4DecoderContext& context, const MbPosition& position,
                                   const MPEG4MacroblockParams& mb);

// Warps the reference, and enters the mean vector in the motion field.
void MPEG4Core_PredictGMCMacroblock(MPEG4DecoderContext& context, const MbPosition& position);

}  // namespace kestrix::mpeg4
