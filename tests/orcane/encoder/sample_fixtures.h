// Samples for the tests of the encoder's kernels.

#pragma once

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <span>
#include <vector>

#include "orcane/encoder/mb_pixels.h"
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

// At QP 28 each of these patterns gives one level of 1, at the scan position and with the cost of its name.
inline constexpr std::array<int, 4> kDcCost3 = {4, 4, 4, 4};
inline constexpr std::array<int, 4> kFirstAcCost2 = {6, 3, -3, -6};
inline constexpr std::array<int, 4> kSecondAcCost1 = {4, -4, -4, 4};

// Adds `row` to each row of a 4x4 block whose samples lie `step` bytes apart.
inline void AddToRows(uint8_t* block, int step, const std::array<int, 4>& row) {
  for (int i = 0; i < 16; ++i) block[i / 4 * 16 + i % 4 * step] += row[i % 4];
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
    EXPECT_EQ(planes.OrcPicPlanesCreate(width, height), OrcOk);
    std::mt19937 random(seed);
    FillNoise(planes.buffer.span(), noise, random);
    OrcSubpelRefAttach(ref, planes.Frame(), simd);
  }

  OrcPicturePlanes planes;
  OrcRefPlanes ref;
};

}  // namespace orcane
