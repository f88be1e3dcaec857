// Samples for the tests of the encoder's kernels.

#pragma once

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "orcane/encoder/decision/mb_pixels.h"
#include "orcane/encoder/motion/ref_planes.h"

namespace orcane {

inline constexpr OrcSimd kBothSimdLevels[] = {OrcSimd::kPortable, OrcSimd::kSse2};

// Extreme samples, 0 or 255, drive every sum to its limits.
enum class Noise { kFull, kExtreme };

inline void FillNoise(std::span<uint8_t> samples, Noise noise, std::mt19937& random) {
  for (uint8_t& sample : samples) sample = static_cast<uint8_t>(noise == Noise::kFull ? random() : random() % 2 * 255);
}

inline OrcMbPixels FlatMb(uint8_t value) {
  OrcMbPixels pixels;
  std::ranges::fill(pixels.luma, value);
  std::ranges::fill(pixels.chroma, value);
  return pixels;
}

inline OrcMbPixels NoiseMb(Noise noise, std::mt19937& random) {
  OrcMbPixels pixels;
  FillNoise(pixels.luma, noise, random);
  FillNoise(pixels.chroma, noise, random);
  return pixels;
}

template <class T, size_t Count>
std::vector<int> Values(const T (&values)[Count]) {
  return {values, values + Count};
}

inline bool operator==(const OrcMbPixels& a, const OrcMbPixels& b) {
  return std::ranges::equal(a.luma, b.luma) && std::ranges::equal(a.chroma, b.chroma);
}

// A picture of noise, its border too, with a reference record that is not built yet.
struct NoiseReference {
  NoiseReference(int width, int height, Noise noise, OrcSimd simd, unsigned seed = 1) {
    EXPECT_EQ(planes.Create(width, height), OrcOk);
    std::mt19937 random(seed);
    FillNoise(planes.buffer.span(), noise, random);
    OrcSubpelRefAttach(ref, planes.Frame(), simd);
  }

  OrcPicturePlanes planes;
  OrcRefPlanes ref;
};

}  // namespace orcane
