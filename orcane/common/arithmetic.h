// The mathematical functions of H.264 5.7, and unaligned access to memory.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orcane {

template <class T>
constexpr T Clip3(T low, T high, T value) {
  return value < low ? low : value > high ? high : value;
}

// Clip1 for 8-bit samples.
constexpr uint8_t ClipPixel(int value) { return static_cast<uint8_t>(Clip3(0, 255, value)); }

constexpr int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// For a value that is not negative.
template <class T>
constexpr T DivideRoundingUp(T value, T divisor) {
  return (value + divisor - 1) / divisor;
}

template <class T>
constexpr T AlignUp(T value, T multiple) {
  return DivideRoundingUp(value, multiple) * multiple;
}

template <class T>
T LoadUnaligned(const void* source) {
  T value;
  std::memcpy(&value, source, sizeof value);
  return value;
}

template <class T>
void StoreUnaligned(void* destination, T value) {
  std::memcpy(destination, &value, sizeof value);
}

}  // namespace orcane
