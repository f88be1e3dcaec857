#pragma once

#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

// The last word on a record whose profile and level are derived. Refuses what no valid stream can follow
// (OrcErrParam; OrcErrRange for a picture too large for every level; OrcErrBadData for no slices), drops what the
// profile has no syntax for, and writes back the counts and periods that the encoder goes by.
[[nodiscard]] OrcStatus OrcEncSettleSettings(OrcEncoderSettings& settings);

// Whether a controller steers towards a bit rate.
bool OrcEncRateControlActive(const OrcEncoderSettings& settings);

}  // namespace orcane
