#include "platform/wexa/black_fill.h"

#include <algorithm>
#include <cstring>

#include "platform/cxx/media.h"
#include "platform/wexa/pixel_format.h"

namespace kestrix {
namespace {

struct BlockRange {
  int32_t first;
  int32_t count;
};

// The blocks that the pixels start..start+length-1 touch, within 0..limit-1.
BlockRange TouchedBlocks(int32_t start, int32_t length, int32_t limit, int32_t unit) {
  const int64_t begin = std::max(start, 0);
  const int64_t end = std::min<int64_t>(int64_t{start} + length, limit);
  if (begin >= end) return {0, 0};
  return {static_cast<int32_t>(begin / unit), static_cast<int32_t>((end + unit - 1) / unit - begin / unit)};
}

void BlackFill_FillRows(const PlaneBlockRecord& blocks, const PixelPlane& plane, BlockRange columns, BlockRange rows) {
  if (columns.count == 0 || rows.count == 0) return;
  const size_t blockBytes = blocks.BytesPerBlock();
  const size_t rowBytes = blockBytes * columns.count;
  uint8_t* firstRow = plane.Row(rows.first) + blockBytes * columns.first;

  std::memcpy(firstRow, blocks.blackBlock.data(), blockBytes);
  for (size_t filled = blockBytes; filled < rowBytes; filled *= 2) {
    std::memcpy(firstRow + filled, firstRow, std::min(filled, rowBytes - filled));
  }
  for (int32_t row = 1; row < rows.count; ++row) {
    std::memcpy(firstRow + ptrdiff_t{row} * plane.bytesPerRow, firstRow, rowBytes);
  }
}

}  // namespace

bool BlackFill_FillRectangle(WXPixelBufferRef buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  const PixelFormatLayout* layout = FindPixelFormatLayout(WXPixelBufferGetPixelFormatType(buffer));
  if (!layout || !layout->hasBlack) return false;
  const LockedPixels pixels(buffer);
  for (int i = 0; i < layout->planeCount; ++i) {
    const PlaneBlockRecord& blocks = layout->planes[i];
    BlackFill_FillRows(blocks, pixels.Plane(i),
                       TouchedBlocks(x, width, WXPixelBufferGetWidth(buffer), blocks.HorizontalUnit()),
                       TouchedBlocks(y, height, WXPixelBufferGetHeight(buffer), blocks.VerticalUnit()));
  }
  return true;
}

}  // namespace kestrix
