// Video usability information (H.264 Annex E).

#pragma once

#include "orcane/common/levels.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/decoder/syntax/syntax_reader.h"

namespace orcane {

// The values that hold where the VUI codes none. The SPS has been parsed up to its VUI.
OrcVui OrcParseVuiLevelDefaults(const OrcSps& sps, const OrcLevelLimits& level);

// Overwrites in `vui` what vui_parameters() codes.
void OrcParseVui(OrcSyntaxReader& in, int num_ref_frames, OrcVui& vui);

}  // namespace orcane
