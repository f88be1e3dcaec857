/*
 * Rewrites the rows of a pixel buffer in place, either by smoothing each column or by rebuilding
 * one field from the other. Both entry points go through FilterPlanes, which looks up the format,
 * locks the buffer and passes on each plane of two rows or more with its pixel size. The filters
 * themselves work on single bytes and use the pixel size for the length of a row and, when
 * smoothing, to find alpha.
 */
#include "codecs/h264/deinterlacer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/plugin.h"

namespace kestrix::h264 {
namespace {

constexpr int kAlphaPixelSize = 4;

struct Format {
  uint32_t code;
  std::array<int, 2> pixelSize;  // in bytes, for each plane that there is
};

constexpr std::array<Format, 5> kFormats = {{
    {kWXPixelFormat_420v, {1, 2}},
    {kWXPixelFormat_420f, {1, 2}},
    {kWXPixelFormat_2vuy, {2}},
    {kWXPixelFormat_yuvs, {2}},
    {kWXPixelFormat_v408, {kAlphaPixelSize}},
}};

// Walks down strips of columns, carrying along what the row above held before it was filtered. Each term is cut before
// the sum. Only whole groups of four bytes are filtered.
void Deinterlacer_FilterRows(const PixelPlane& plane, int pixelSize) {
  constexpr int kStripSize = 64;
  const int rowSize = plane.width * pixelSize / 4 * 4;
  for (int left = 0; left < rowSize; left += kStripSize) {
    const int size = std::min(kStripSize, rowSize - left);
    std::array<uint8_t, kStripSize> above;
    // Row 0 stands in for the row above itself, just as the last row later stands in for the one
    // below.
    std::memcpy(above.data(), plane.data + left, size);
    for (int y = 0; y < plane.height; ++y) {
      uint8_t* row = plane.Row(y) + left;
      const uint8_t* below = plane.Row(std::min(y + 1, plane.height - 1)) + left;
      for (int x = 0; x < size; ++x) {
        const uint8_t sample = row[x];
        // The strip size is a multiple of four, so x counts from the start of a pixel in every
        // strip.
        const bool isAlpha = pixelSize == kAlphaPixelSize && x % kAlphaPixelSize == 3;
        // The sum fits a byte: for three samples of 255 it is 63 + 127 + 63 = 253.
        if (!isAlpha) row[x] = static_cast<uint8_t>(above[x] / 4 + sample / 2 + below[x] / 4);
        // The next row needs the unfiltered value, which row[x] no longer holds.
        above[x] = sample;
      }
    }
  }
}

// A row at the top or the bottom becomes a copy of its only neighbour.
void Deinterlacer_AverageRows(const PixelPlane& plane, int pixelSize, int keptParity) {
  const int rowSize = plane.width * pixelSize;
  // Begins at row 1 when parity 0 is kept, and at row 0 when parity 1 is.
  for (int y = 1 - keptParity; y < plane.height; y += 2) {
    uint8_t* row = plane.Row(y);
    if (y == 0 || y == plane.height - 1) {
      std::memcpy(row, plane.Row(y == 0 ? 1 : y - 1), rowSize);
      continue;
    }
    const uint8_t* above = plane.Row(y - 1);
    const uint8_t* below = plane.Row(y + 1);
    for (int x = 0; x < rowSize; ++x) row[x] = static_cast<uint8_t>(above[x] / 2 + below[x] / 2);
  }
}

template <class Filter>
KXStatus FilterPlanes(WXPixelBufferRef buffer, bool allowAlpha, Filter filter) {
  if (!buffer) return RukSignalErrorAt(KXErrorParameter);
  const uint32_t code = WXPixelBufferGetPixelFormatType(buffer);
  const auto format =
      std::find_if(kFormats.begin(), kFormats.end(), [code](const Format& f) { return f.code == code; });
  if (format == kFormats.end() || (code == kWXPixelFormat_v408 && !allowAlpha))
    return RukSignalErrorAt(KXErrorParameter);

  const LockedPixels pixels(buffer);
  // A packed format has zero as its second pixel size, which makes a row of no bytes.
  for (int index = 0; index < 2; ++index) {
    const PixelPlane plane = pixels.Plane(index);
    // To replace row 0, Deinterlacer_AverageRows reads row 1, so a plane needs two rows.
    if (plane.height >= 2) filter(plane, format->pixelSize[index]);
  }
  return pixels.Status();
}

}  // namespace

KXStatus Deinterlacer_VerticalFilter(WXPixelBufferRef buffer) {
  return FilterPlanes(buffer, true, Deinterlacer_FilterRows);
}

KXStatus Deinterlacer_InterpolateField(WXPixelBufferRef buffer, int parity) {
  return FilterPlanes(buffer, false, [parity](const PixelPlane& plane, int pixelSize) {
    Deinterlacer_AverageRows(plane, pixelSize, parity & 1);
  });
}

}  // namespace kestrix::h264
