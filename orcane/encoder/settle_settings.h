#pragma once

#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

// Raises the level to signal until its decoded picture buffer holds the reference frames (H.264 A.3.1).
void OrcEncRaiseLevelForReferences(OrcEncoderSettings& settings);

// The last word on a record whose profile and level are derived. Refuses what no valid stream can follow
// (OrcErrParam; OrcErrRange for pictures too large for every level; OrcErrBadData for no slices), drops what the
// profile has no syntax for, and writes back the counts and periods that the encoder goes by.
[[nodiscard]] OrcStatus OrcEncSettleSettings(OrcEncoderSettings& settings);

// Whether a controller steers towards a bit rate.
bool OrcEncRateControlActive(const OrcEncoderSettings& settings);

}  // namespace orcane
