// The layout of an Animation ("rle ") sample. All numbers are big-endian.
//
//   size word (4)  header length H (2)  [start line, 0, line count, 0 (2 each), when H is 8]  line data  end code
//
// A line is a skip byte, then codes. A skip byte s leaves s - 1 units as they are; 0 ends the frame, or the line.
// A code c > 0 is followed by c units, c < -1 by one unit to store -c times, and 0 by another skip byte.
// Depth 1 instead writes (skip, code) pairs, marks the first of each line, and counts skips from 0.

#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrix::rle {

inline constexpr uint32_t kSkipWordFlag = 0x80000000;  // the size word only leads to the next one
inline constexpr uint32_t kKeyFrameFlag = 0x40000000;
inline constexpr uint32_t kSizeMask = 0x00FFFFFF;

inline constexpr size_t kShortHeaderSize = 6;
inline constexpr size_t kLineRangeSize = 8;

inline constexpr int kPixelBytes = 4;  // of the ARGB pictures on either side

inline constexpr int kSkipCode = 0;
inline constexpr int kEndOfLineCode = -1;
inline constexpr int kLongestLiteral = 127;
inline constexpr int kLongestRepeat = 128;

// Line numbers are signed 16-bit fields.
constexpr bool IsCodableSize(int32_t width, int32_t height) {
  constexpr int64_t kMostPixels = 1 << 28;
  return width > 0 && height > 0 && width <= INT16_MAX && height <= INT16_MAX && int64_t{width} * height <= kMostPixels;
}

struct LineRange {
  int start = 0;
  int count = 0;
};

template <size_t kBytes>
constexpr uint32_t LoadBigEndian(const uint8_t* bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < kBytes; ++i) value = value << 8 | bytes[i];
  return value;
}

template <size_t kBytes>
constexpr void StoreBigEndian(uint8_t* bytes, uint32_t value) {
  for (size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<uint8_t>(value >> 8 * (kBytes - 1 - i));
}

}  // namespace kestrix::rle
