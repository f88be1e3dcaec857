// Deblocking for display, outside the prediction loop, as strong as the VOP's mean quantiser. The blocks of a plane's
// first row and first column have no edges of their own filtered.

#pragma once

#include "codecs/mpeg4/context.h"

namespace kestrix::mpeg4 {

// Sets outputFrame to the filtered current picture and brings postFilterFrame up to date. When many macroblocks were
// skipped, they are not filtered again but shown as they looked before.
void MPEG4Core_PostFilter(MPEG4DecoderContext& context);

}  // namespace kestrix::mpeg4
