// The 8x8 values of a block between the bitstream and the picture.

#pragma once

#include <array>
#include <cstdint>

namespace kestrix::mpeg4 {

// Levels, coefficients or residual samples, row by row.
struct alignas(16) BlockValues : std::array<int16_t, 64> {};

inline constexpr int kMinCoefficient = -2048;
inline constexpr int kMaxCoefficient = 2047;

// The extent and the count choose the inverse transform, so they are part of what defines the output.
struct CoefficientBlock {
  BlockValues values{};
  int maxRow = 0;
  int maxCol = 0;
  int coefCount = 0;  // Events, and one more in an intra block.
};

}  // namespace kestrix::mpeg4
