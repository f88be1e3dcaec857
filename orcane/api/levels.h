// The profile and level of an encoder: choosing and checking them, and keeping the coding tools within them.
#pragma once

#include "orcane/encoder/level_limits.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

// Sets levelIdc to the lowest level that holds the picture, rates, buffer, motion range and slices. OrcErrRange when
// there is none, or when there are more slices than macroblocks.
[[nodiscard]] OrcStatus OrcApiSelectLevel(OrcEncoderSettings& settings);

// OrcErrRange unless levelIdc is a level that holds them.
[[nodiscard]] OrcStatus OrcApiCheckLevel(const OrcEncoderSettings& settings);

// Finds the profile, constraint flags, level and buffer size to signal. The level asked for is a lower bound.
void OrcApiDeriveSpsLevel(OrcEncoderSettings& settings);

// Turns off what the signalled profile and level forbid, and limits the motion range. True when anything changed.
bool OrcApiConformToLevel(OrcEncoderSettings& settings);

}  // namespace orcane
