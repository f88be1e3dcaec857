// The conversion of full-range samples to video range as the packed output writes it, from its formula.

#pragma once

#include <algorithm>
#include <cstdint>

namespace kestrix::test {

// Y' = min(235, (max(0, 220 Y + 2 d - 256) >> 8) + 16) and C' = min(240, (max(0, 225 C + 2 d - 256) >> 8) + 16),
// for the dither byte d.
inline uint8_t VideoRangeSample(int sample, int d, bool chroma) {
  const int scale = chroma ? 225 : 220, ceiling = chroma ? 240 : 235;
  return static_cast<uint8_t>(std::min(ceiling, (std::max(0, scale * sample + 2 * d - 256) >> 8) + 16));
}

// Pixel pair k of a row pair whose place in the dither table is p takes its bytes from q = p + 2 k + 34 (k / 8),
// wrapped to 12 bits after every eighth pair: T[q] and T[q + 1] for the upper luma, T[q + 16] and T[q + 17] for the
// lower, T[q + 32] and T[q + 33] for Cb and Cr.
inline uint32_t DitherPlace(uint32_t p, int k) { return ((p + 48 * (k / 8)) & 4095) + 2 * (k % 8); }

}  // namespace kestrix::test
