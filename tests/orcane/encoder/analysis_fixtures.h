// Pictures for the tests of pre-analysis and rate control.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "orcane/encoder/preanalysis/analysed_picture.h"

namespace orcane {

// Sets the luma to `luma(x, y)` and the chroma to grey.
template <class Luma>
void Paint(const OrcPicturePlanes& planes, Luma luma) {
  OrcPicFillGrey(planes.Frame());
  for (int y = 0; y < planes.alignedHeight; ++y)
    for (int x = 0; x < planes.alignedWidth; ++x) planes.luma(x, y) = ClipPixel(static_cast<int>(luma(x, y)));
}

template <class Luma>
std::unique_ptr<OrcAnalysedPicture> PaintedPicture(int width, int height, Luma luma) {
  auto picture = std::make_unique<OrcAnalysedPicture>();
  EXPECT_EQ(picture->OrcPicCreate(width, height), OrcOk);
  Paint(picture->planes, luma);
  return picture;
}

// Noise that depends on nothing but its arguments.
inline int Grain(int x, int y, int levels) {
  uint32_t hash = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  hash = (hash ^ hash >> 15) * 0x2C1B3C6Du;
  return static_cast<int>((hash ^ hash >> 12) % levels);
}

// A smooth landscape without end, on which a search that goes downhill finds its way. Scenes do not correlate.
inline double Hills(int x, int y, int scene = 0) {
  const double slant = scene % 2 ? -1 : 1;
  return 128 + 55 * std::sin(0.11 * x + 0.04 * slant * y + scene) + 55 * std::sin(0.03 * x + 0.13 * slant * y);
}

}  // namespace orcane
