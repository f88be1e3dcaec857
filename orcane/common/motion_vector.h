#pragma once

#include <bit>
#include <cstdint>

#include "orcane/common/arithmetic.h"

namespace orcane {

// A displacement in quarter luma samples. It is one 32-bit word, x in the low half, and its arithmetic wraps
// (H.264 8.4.1). Trivial, so that arrays of it cost nothing to make: write `OrcMv{}` for the zero vector.
struct alignas(4) OrcMv {
  int16_t x;
  int16_t y;

  OrcMv() = default;
  constexpr OrcMv(int horizontal, int vertical)
      : x(static_cast<int16_t>(horizontal)), y(static_cast<int16_t>(vertical)) {}

  static constexpr OrcMv FromPacked(uint32_t word) { return std::bit_cast<OrcMv>(word); }
  constexpr uint32_t Packed() const { return std::bit_cast<uint32_t>(*this); }
  constexpr bool IsZero() const { return Packed() == 0; }

  friend constexpr bool operator==(OrcMv a, OrcMv b) { return a.Packed() == b.Packed(); }
  friend constexpr OrcMv operator+(OrcMv a, OrcMv b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr OrcMv operator-(OrcMv a, OrcMv b) { return {a.x - b.x, a.y - b.y}; }
};

constexpr OrcMv Median(OrcMv a, OrcMv b, OrcMv c) { return {Median(a.x, b.x, c.x), Median(a.y, b.y, c.y)}; }

}  // namespace orcane
