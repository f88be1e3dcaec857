// One macroblock's samples outside the picture: the source that trials are measured against, or a trial's prediction
// and reconstruction.
#pragma once

#include <cstdint>

namespace orcane {

inline constexpr int kMbPixelsPitch = 16;

struct OrcMbPixels {
  alignas(16) uint8_t luma[16 * kMbPixelsPitch];
  alignas(16) uint8_t chroma[8 * kMbPixelsPitch];  // Cb and Cr interleaved, as in the picture.
};

}  // namespace orcane
