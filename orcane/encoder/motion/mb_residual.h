// A macroblock's residual as numbers, for those who want to look at it. Residual coding does not: it subtracts and adds
// inside its transforms.

#pragma once

#include "orcane/encoder/motion/inter_prediction.h"
#include "orcane/os/cpu.h"

namespace orcane {

// Laid out like OrcMbPixels.
struct OrcMbResidual {
  alignas(16) int16_t luma[16 * kMbPixelsPitch];
  alignas(16) int16_t chroma[8 * kMbPixelsPitch];
};

void OrcMcSubResidual(OrcSimd simd, const OrcMbPixels& source, const OrcMbPixels& prediction, OrcMbResidual& residual);

// Adds and clips. Either plane may be null, for no residual.
void OrcMcAddResidualMb(OrcSimd simd, const int16_t* luma, const int16_t* chroma, OrcMbPixels& pixels);

// The sum of the squares of both planes.
uint32_t OrcMcResidualSsd(const OrcMbResidual& residual);

// OrcMcEncMb followed by one of those.
void OrcMcEncMbResidual(OrcSimd simd, OrcPoint mb, std::span<const OrcMcPartJob> jobs, const OrcMbPixels& source,
                        OrcMbPixels& prediction, OrcMbResidual& residual);
void OrcMcEncMbAddResidual(OrcSimd simd, OrcPoint mb, std::span<const OrcMcPartJob> jobs, const int16_t* luma,
                           const int16_t* chroma, OrcMbPixels& pixels);
uint32_t OrcMcEncMbResidualSsd(OrcSimd simd, OrcPoint mb, std::span<const OrcMcPartJob> jobs,
                               const OrcMbPixels& source);

}  // namespace orcane
