// Two small luma filters that work in place and leave the outermost rows and columns alone. `scratch` holds two rows.
#pragma once

#include <cstdint>
#include <span>

#include "orcane/common/planes.h"

namespace orcane {

// An unsharp mask that spares differences small enough to be noise. It grows stronger from mode 1 to mode 32; a higher
// mode counts as 32, and a lower one does nothing.
void OrcPreUnsharp3x3(const OrcPlaneView& frame, int mode, std::span<uint8_t> scratch);

void OrcPreMedian3x3(const OrcPlaneView& frame, std::span<uint8_t> scratch);

// What the median filter makes of one inner sample.
uint8_t OrcPreMedian3x3At(Block<const uint8_t> plane, int x, int y);

}  // namespace orcane
