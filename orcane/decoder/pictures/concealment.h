#pragma once

#include "orcane/common/deblock.h"
#include "orcane/decoder/pictures/decoded_picture.h"

namespace orcane {

// Fills the macroblocks with addresses first .. end - 1 of the frame or field being decoded from the same place of
// `source`, or with grey when there is none, and hands them to the deblocking filter as not to be filtered.
void OrcDecConcealMissingMbs(OrcDecodedPicture& picture, OrcStructure structure, const OrcDecodedPicture* source,
                             OrcDeblockCtx& deblock, int first, int end);

}  // namespace orcane
