// The conversion of full-range samples to video range as the packed output writes it, from its formula.

#pragma once

#include <algorithm>
#include <cstddef>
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

// The two rows, Cb Y Cr Y, `rowBytes` apart in `out`, that the packed output writes of `pairs` pixel pairs of two luma
// rows, luma(row, x), and their chroma, chroma(x) for Cb Cr interleaved, at place `p` of the dither table `table`.
// Returns the sum of the three rows' samples taken as 16-bit little-endian words, from which the next pair's place
// comes.
template <class Luma, class Chroma>
uint32_t VideoRangeRowPair(const Luma& luma, const Chroma& chroma, int pairs, const uint8_t* table, uint32_t p,
                           uint8_t* out, ptrdiff_t rowBytes) {
  uint32_t sum = 0;
  for (int k = 0; k < pairs; ++k) {
    const uint8_t* dither = &table[DitherPlace(p, k)];
    for (int row = 0; row < 2; ++row) {
      uint8_t* at = out + rowBytes * row + 4 * k;
      at[0] = VideoRangeSample(chroma(2 * k), dither[32], true);
      at[1] = VideoRangeSample(luma(row, 2 * k), dither[16 * row], false);
      at[2] = VideoRangeSample(chroma(2 * k + 1), dither[33], true);
      at[3] = VideoRangeSample(luma(row, 2 * k + 1), dither[16 * row + 1], false);
      sum += luma(row, 2 * k) + 256 * luma(row, 2 * k + 1);
    }
    sum += chroma(2 * k) + 256 * chroma(2 * k + 1);
  }
  return sum;
}

}  // namespace kestrix::test
