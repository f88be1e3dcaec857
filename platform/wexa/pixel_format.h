// How a pixel format lies in memory: its description, parsed.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrix {

// A pixel buffer holds at most this many planes, so a format of more could never be filled.
inline constexpr int kMaxPlanes = 4;

// One plane is a grid of blocks, the smallest runs of bytes that hold whole pixels.
struct PlaneBlockRecord {
  int32_t blockWidth = 1;
  int32_t blockHeight = 1;
  int32_t bitsPerBlock = 0;
  int32_t horizontalSubsampling = 1;
  int32_t verticalSubsampling = 1;
  std::array<uint8_t, 16> blackBlock{};

  // The picture's pixels that one block covers.
  constexpr int32_t HorizontalUnit() const { return blockWidth * horizontalSubsampling; }
  constexpr int32_t VerticalUnit() const { return blockHeight * verticalSubsampling; }
  constexpr int32_t BytesPerBlock() const { return bitsPerBlock / 8; }

  // From the plane's base address to the block that holds the picture's pixel (x, y).
  constexpr ptrdiff_t OffsetOf(int32_t x, int32_t y, int32_t bytesPerRow) const {
    return ptrdiff_t{y / VerticalUnit()} * bytesPerRow + ptrdiff_t{x / HorizontalUnit()} * BytesPerBlock();
  }
};

struct PixelFormatLayout {
  uint32_t format = 0;
  int32_t planeCount = 0;
  std::array<PlaneBlockRecord, kMaxPlanes> planes{};
  bool hasBlack = true;  // False when a block is too long for blackBlock.
};

// Null for an unknown format. The layout lives as long as the process, and finding it allocates nothing.
const PixelFormatLayout* FindPixelFormatLayout(uint32_t format);

}  // namespace kestrix
