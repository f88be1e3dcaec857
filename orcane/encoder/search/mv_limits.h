// Where a macroblock's vectors may point.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "orcane/common/motion_vector.h"

namespace orcane {

// No level allows more vertically (H.264 Table A-1); the searches keep to it in both directions.
inline constexpr int kMaxMvComponent = 2047;

// The largest component, in quarter samples, for the settings' limit in whole samples (0: none).
constexpr int OrcMeMvLimit(uint32_t samples) {
  return samples == 0 || samples > kMaxMvComponent / 4 ? kMaxMvComponent : static_cast<int>(4 * samples);
}

// `spacing` is a power of two.
constexpr bool IsOnGrid(OrcMv mv, int spacing) { return ((mv.x | mv.y) & (spacing - 1)) == 0; }
constexpr bool IsFullPel(OrcMv mv) { return IsOnGrid(mv, 4); }

// In each component.
inline bool AreWithin(OrcMv a, OrcMv b, int distance) {
  return std::abs(a.x - b.x) <= distance && std::abs(a.y - b.y) <= distance;
}

// The interpolation that a vector's fractional parts ask for, by rising cost to a decoder (H.264 8.4.2.2.1).
enum class OrcInterpolation { kNone, kOneDirection, kDiagonal, kThroughCentre };

constexpr OrcInterpolation OrcMbCombineModes(int fractionX, int fractionY) {
  using enum OrcInterpolation;
  if (fractionX == 0 || fractionY == 0) return fractionX == fractionY ? kNone : kOneDirection;
  return fractionX == 2 || fractionY == 2 ? kThroughCentre : kDiagonal;
}

// Both components are fractional.
constexpr bool IsDiagonal(OrcMv mv) { return OrcMbCombineModes(mv.x & 3, mv.y & 3) >= OrcInterpolation::kDiagonal; }

// A rectangle of vectors, both corners included.
struct OrcMvRange {
  OrcMv min{};
  OrcMv max{};

  static constexpr OrcMvRange Around(int radius) { return {{-radius, -radius}, {radius, radius}}; }

  // The vectors that move macroblock (mbX, mbY) at most `margin` samples out of the picture, and at most `limit`
  // quarter samples in each direction.
  static constexpr OrcMvRange NearPicture(int mbX, int mbY, int mbWidth, int mbHeight, int margin, int limit) {
    const auto room = [=](int macroblocks) { return std::min(4 * (16 * macroblocks + margin), limit); };
    return {{-room(mbX), -room(mbY)}, {room(mbWidth - 1 - mbX), room(mbHeight - 1 - mbY)}};
  }

  constexpr bool Contains(OrcMv mv) const { return mv.x >= min.x && mv.x <= max.x && mv.y >= min.y && mv.y <= max.y; }
  constexpr OrcMv Clamp(OrcMv mv) const {
    return {std::min(std::max(mv.x, min.x), max.x), std::min(std::max(mv.y, min.y), max.y)};
  }
};

// One of the sub-pictures that are stacked in a frame, each of which must decode without the others.
struct OrcMeBand {
  int firstRow = 0;  // In luma samples.
  int lastRow = 0;

  // Whether macroblock row `mbY` is the band's first or last.
  constexpr bool IsBorder(int mbY) const { return 16 * mbY < firstRow + 16 || 16 * mbY + 15 > lastRow - 16; }

  // The vectors that keep a macroblock of row `mbY` inside; with `subSample`, also the rows that interpolation and a
  // later refinement add.
  constexpr OrcMvRange Vectors(int mbY, bool subSample) const {
    const int top = firstRow + (subSample ? 4 : 0) - 16 * mbY;
    const int bottom = lastRow - (subSample ? 5 : 0) - 16 * mbY - 15;
    const auto quarters = [](int rows) { return Clip3(-kMaxMvComponent - 1, kMaxMvComponent, 4 * rows); };
    return {{-kMaxMvComponent, quarters(top)}, {kMaxMvComponent, quarters(bottom)}};
  }

  constexpr bool Allows(int mbY, OrcMv mv) const { return Vectors(mbY, (mv.y & 3) != 0).Contains({0, mv.y & ~3}); }
};

}  // namespace orcane
