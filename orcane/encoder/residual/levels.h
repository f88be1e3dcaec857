// The quantised coefficients of a macroblock, in the order in which they are written.

#pragma once

#include <cstdint>

namespace orcane {

// Levels are in scan order. Those of blocks that `pattern` leaves out are unspecified.
struct OrcLumaLevels {
  alignas(16) int16_t dc[16];  // Intra_16x16 only
  // 4x4 block b (luma4x4BlkIdx) from 16 * b on, with entry 0 zero under Intra_16x16; 8x8 block q from 64 * q on.
  alignas(16) int16_t block[256];
  uint16_t coded;   // bit b: 4x4 block b, or the 8x8 block around it, has a level in `block`
  uint8_t pattern;  // CodedBlockPatternLuma
};

// CodedBlockPatternLuma from a bit for each 4x4 block by luma4x4BlkIdx: a bit for each 8x8 block that has one.
constexpr int OrcCbpFromFlags(unsigned blocks) {
  int pattern = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant)
    pattern |= static_cast<int>((blocks >> 4 * quadrant & 15) != 0) << quadrant;
  return pattern;
}

struct OrcChromaLevels {
  alignas(16) int16_t dc[8];    // Cb, then Cr
  alignas(16) int16_t ac[128];  // the four blocks of Cb, then those of Cr: 16 each, entry 0 zero
  uint8_t coded;                // bit b: block b of `ac` has a level
  uint8_t pattern;              // CodedBlockPatternChroma
};

}  // namespace orcane
