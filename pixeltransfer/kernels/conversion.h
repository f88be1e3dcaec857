// What every converter kernel is given.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrix {

// Rows of one plane, from the first sample of a rectangle on.
struct PlaneRows {
  uint8_t* base = nullptr;
  ptrdiff_t rowBytes = 0;

  uint8_t* Row(int y) const { return base + y * rowBytes; }

  // The same `height` rows, from the bottom up.
  PlaneRows UpsideDown(int height) const { return {Row(height - 1), -rowBytes}; }
};

inline constexpr int kMaxTransferPlanes = 3;
using Planes = std::array<PlaneRows, kMaxTransferPlanes>;

enum class ColorMatrix { kBt601, kBt709 };

// One rectangle to rewrite in another pixel format, at the same size. Where its width or height is odd, the last
// column or row has a chroma sample of its own.
struct Conversion {
  int width = 0;
  int height = 0;
  Planes source;
  Planes destination;
  ColorMatrix matrix = ColorMatrix::kBt601;
  bool average = false;  // from 4:2:2 to 4:2:0: the mean of two chroma rows instead of the upper one
};

// Reads only the source, writes only the destination, and cannot fail.
using ConverterKernel = void (*)(const Conversion& conversion);

}  // namespace kestrix
