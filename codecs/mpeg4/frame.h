// 4:2:0 pictures of whole macroblocks, with borders for vectors that point outside.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrix::mpeg4 {

inline constexpr int kMbSize = 16;
inline constexpr int kBlockSize = 8;

// A macroblock's blocks are the four of luma in raster order, then Cb and Cr.
inline constexpr int kLumaBlocks = 4;
inline constexpr int kBlocksPerMb = 6;

enum PlaneIndex { kY, kCb, kCr };

// The top-left sample of a rectangle, and the distance between its rows.
struct Area {
  uint8_t* data;
  ptrdiff_t stride;

  uint8_t* Row(int y) const { return data + y * stride; }
};

struct MPEG4Plane {
  MPEG4Plane(int width, int height, int border);

  const uint8_t* Sample(int x, int y) const { return buffer.data() + (origin + y * stride + x); }
  Area At(int x, int y) { return {buffer.data() + (origin + y * stride + x), stride}; }

  int width;
  int height;
  int border;  // On every side, as wide as a macroblock is in this plane.
  ptrdiff_t stride;
  ptrdiff_t origin;
  std::vector<uint8_t> buffer;
};

struct MPEG4Frame {
  MPEG4Frame(int mbWidth, int mbHeight);

  Area Block(int mbX, int mbY, int block) {
    if (block >= kLumaBlocks) return planes[kCb + block - kLumaBlocks].At(mbX * kBlockSize, mbY * kBlockSize);
    return planes[kY].At(mbX * kMbSize + block % 2 * kBlockSize, mbY * kMbSize + block / 2 * kBlockSize);
  }

  std::array<MPEG4Plane, 3> planes;
};

void FillWithBlack(MPEG4Frame& frame, bool fullRange);

// Fills the border by repeating the nearest sample of the picture.
void MPEG4Core_PadPlane(MPEG4Plane& plane);

// Copies a square to the same place in a plane of the same size.
template <int kSize>
void CopySquare(MPEG4Plane& to, const MPEG4Plane& from, int x, int y) {
  const Area destination = to.At(x, y);
  const uint8_t* source = from.Sample(x, y);
  for (int row = 0; row < kSize; ++row) std::memcpy(destination.Row(row), source + row * destination.stride, kSize);
}

void MPEG4Core_CopyMacroblock(MPEG4Frame& to, const MPEG4Frame& from, int mbX, int mbY);

}  // namespace kestrix::mpeg4
