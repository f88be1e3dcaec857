// Parsers of the parameter sets (H.264 7.3.2.1, 7.3.2.2, E.1). They accept 8-bit 4:2:0 and monochrome streams of the
// Baseline, Main, Extended and High profiles, up to the picture size of level 5.2.
// Units are unescaped and followed by the bit reader's padding.

#pragma once

#include <cstdint>
#include <span>

#include "orcane/common/parameter_sets.h"
#include "orcane/decoder/syntax/geometry.h"
#include "orcane/decoder/syntax/param_set_store.h"

namespace orcane {

// OrcErrBadData for whatever is malformed or not accepted. What the VUI leaves out gets the values inferred for it.
[[nodiscard]] OrcStatus OrcParseSps(std::span<const uint8_t> unit, OrcSps& sps);

// The frames of the sequence that an SPS unit describes, for a caller that keeps no parameter sets.
[[nodiscard]] OrcStatus OrcDecParseSpsOnly(std::span<const uint8_t> unit, OrcPicGeometry& geometry);

// The same, also when its SPS is not in the store; OrcErrFormat for slice groups.
[[nodiscard]] OrcStatus OrcParsePps(std::span<const uint8_t> unit, const OrcParamSetStore& store, OrcPps& pps);

}  // namespace orcane
