/*
 * Lays out the three planes of a 4:2:0 picture, each with its border in one buffer, and blackens,
 * pads and copies them. Padding reads the outermost samples of the picture, so it has to run after
 * the picture is complete and before a prediction reaches into the border.
 */
#include "codecs/mpeg4/frame.h"

#include <algorithm>

namespace kestrix::mpeg4 {

// The initialisers of origin and buffer read the member stride, so stride must stay declared
// before both. A width of 32 and a border of 16 give stride 64 and origin 16 * 64 + 16 = 1040.
MPEG4Plane::MPEG4Plane(int width, int height, int border)
    : width(width),
      height(height),
      border(border),
      stride(width + 2 * border),
      origin(border * stride + border),
      buffer(stride * (height + 2 * border)) {}

MPEG4Frame::MPEG4Frame(int mbWidth, int mbHeight)
    : planes{MPEG4Plane(mbWidth * kMbSize, mbHeight * kMbSize, kMbSize),
             MPEG4Plane(mbWidth * kBlockSize, mbHeight * kBlockSize, kBlockSize),
             MPEG4Plane(mbWidth * kBlockSize, mbHeight * kBlockSize, kBlockSize)} {}

void FillWithBlack(MPEG4Frame& frame, bool fullRange) {
  for (const PlaneIndex index : {kY, kCb, kCr}) {
    std::vector<uint8_t>& samples = frame.planes[index].buffer;
    std::fill(samples.begin(), samples.end(), index != kY ? 128 : fullRange ? 0 : 16);
  }
}

void MPEG4Core_PadPlane(MPEG4Plane& plane) {
  const int width = plane.width, height = plane.height, border = plane.border;
  const Area picture = plane.At(0, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.Row(y);
    // Writes eight samples at a time, so the border must be a multiple of kBlockSize.
    for (int x = 0; x < border; x += kBlockSize) {
      std::memset(row - border + x, row[0], kBlockSize);
      std::memset(row + width + x, row[width - 1], kBlockSize);
    }
  }
  // These rows start in the left border and span the whole stride, so the corners get filled too;
  // that needs the sides done first.
  const Area padded = plane.At(-border, 0);
  for (int y = 1; y <= border; ++y) {
    std::copy_n(padded.Row(0), padded.stride, padded.Row(-y));
    std::copy_n(padded.Row(height - 1), padded.stride, padded.Row(height - 1 + y));
  }
}

void MPEG4Core_CopyMacroblock(MPEG4Frame& to, const MPEG4Frame& from, int mbX, int mbY) {
  CopySquare<kMbSize>(to.planes[kY], from.planes[kY], mbX * kMbSize, mbY * kMbSize);
  for (const PlaneIndex index : {kCb, kCr})
    CopySquare<kBlockSize>(to.planes[index], from.planes[index], mbX * kBlockSize, mbY * kBlockSize);
}

}  // namespace kestrix::mpeg4
