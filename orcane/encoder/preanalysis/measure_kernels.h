// The passes over the samples that the picture measures are made of. Every block and row starts on a 16-byte boundary.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

struct OrcPreMbMeasure {
  uint32_t absDev;  // The absolute deviations of all samples from the rounded means of their 4x4 blocks.
  uint8_t mean;     // The mean of those means.
  std::array<uint8_t, 4> mean8x8;
  std::array<uint32_t, 4> variance8x8;  // About the rounded mean.

  bool operator==(const OrcPreMbMeasure&) const = default;
};

struct OrcPreProductSums {
  uint32_t x = 0, y = 0, xx = 0, yy = 0, xy = 0;

  bool operator==(const OrcPreProductSums&) const = default;
};

// Texture is the weighted steps along a path through every second column of an 8x8 block. Each pair of rows is walked
// in two Zs. This is the weight of one step.
constexpr uint32_t OrcPreStepWeight(int step) {
  const int size = step < 0 ? -step : step;
  return size == 0 ? 0 : size <= 3 ? 1 : size <= 6 ? 3 : 64;
}

struct OrcPreKernels {
  OrcPreMbMeasure (*measureMb)(Block<const uint8_t> mb);
  // The variances of a macroblock's 4x4 blocks about their rounded means, in raster order.
  std::array<uint32_t, 16> (*variances4x4)(Block<const uint8_t> mb);
  uint32_t (*sadMb)(Block<const uint8_t> a, Block<const uint8_t> b);

  // Of the four 8x8 blocks of a macroblock.
  std::array<uint32_t, 4> (*lumaTexture)(Block<const uint8_t> mb);
  // Of a macroblock's Cb and Cr, with each step halved.
  std::array<uint32_t, 2> (*chromaTexture)(Block<const uint8_t> cbcr);

  // The sums of Cb and Cr; `bytes` is a multiple of 16.
  std::array<uint32_t, 2> (*sumChromaRow)(const uint8_t* cbcr, int bytes);
  // `width` is at most 65536, and both rows can be read up to the next multiple of 16.
  OrcPreProductSums (*sumProductsRow)(const uint8_t* x, const uint8_t* y, int width);
};

const OrcPreKernels& OrcPreKernelsFor(OrcSimd simd);
const OrcPreKernels& OrcPreKernelsSse2();

// The sums that the measures of a Size x Size block are made from.
template <int Size>
struct OrcPreBlockSums {
  static constexpr uint32_t kCount = Size * Size;

  uint32_t sum = 0;
  uint32_t sumOfSquares = 0;

  static constexpr OrcPreBlockSums Of(Block<const uint8_t> block) {
    OrcPreBlockSums sums;
    for (int y = 0; y < Size; ++y) {
      for (int x = 0; x < Size; ++x) {
        sums.sum += block(x, y);
        sums.sumOfSquares += block(x, y) * block(x, y);
      }
    }
    return sums;
  }

  static constexpr uint32_t PerSample(uint32_t total) { return (total + kCount / 2) / kCount; }
  constexpr uint32_t Mean() const { return PerSample(sum); }
  constexpr uint32_t VarianceAboutRoundedMean() const {
    return PerSample(sumOfSquares + Mean() * (kCount * Mean() - 2 * sum));
  }
};

// The variance of a block about its exact mean.
template <int Size>
constexpr uint32_t OrcPreBlockVar(Block<const uint8_t> block) {
  const auto sums = OrcPreBlockSums<Size>::Of(block);
  return sums.PerSample(sums.sumOfSquares - sums.PerSample(sums.sum * sums.sum));
}

}  // namespace orcane
