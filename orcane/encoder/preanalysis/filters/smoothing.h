// Blurs luma with passes of a weighted 3x3 mean. In a diffusion pass a neighbour weighs less the steeper the gradient
// at its place, so that edges survive; in a blur pass all weigh the same.
// The passes run the portable kernels on every machine; smoothing_sse2.h offers SSE2 forms that nothing chooses.
#pragma once

#include <cstdint>
#include <span>

#include "orcane/common/planes.h"

namespace orcane {

// A pass works in place and remembers only three rows.
struct OrcPreSmoothingRows {
  OrcBuffer<uint16_t> values;
};

[[nodiscard]] OrcStatus OrcPreSmoothingRowsCreate(OrcPreSmoothingRows& rows, int width);

enum class OrcPreMean {
  kFine,    // Weights are 32768ths.
  kCoarse,  // Weights are 16383rds, so a pass does twice as much, and each product is cut to its upper 16 bits.
};

// First the diffusion passes, then one blur pass for each of the leading strengths that lie in 10..2048. The frame is
// at least 4 x 4, and as wide as `rows`.
void OrcPreRowFilter(OrcPreSmoothingRows& rows, const OrcPlaneView& frame, int diffusionIterations,
                     std::span<const uint16_t> strengths, OrcPreMean mean = OrcPreMean::kFine);

}  // namespace orcane
