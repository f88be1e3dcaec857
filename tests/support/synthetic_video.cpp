/*
 * Computes pictures from an integer hash and keeps no state, so equal arguments give equal
 * samples. SyntheticFrame asks Sample for each position in quarter samples; Sample applies the
 * motion or change of the chosen content, and Texture and SmoothNoise supply the values. FieldOf
 * and Weave take frames apart into fields and put them together again, both through CopyRows.
 */
#include "tests/support/synthetic_video.h"

#include <algorithm>
#include <cstdlib>

namespace kestrix::test {
namespace {

// Works in unsigned arithmetic, where overflow wraps and negative coordinates are well defined.
// The final shift keeps the top 8 bits, so the result is 0 to 255.
int Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9e3779b1u ^ static_cast<uint32_t>(y) * 0x85ebca77u ^
               static_cast<uint32_t>(seed) * 0xc2b2ae3du;
  h = (h ^ h >> 15) * 0x2c1b3c6du;
  return (h ^ h >> 13) * 0x297a2d39u >> 24;
}

// Random values on a grid of 2^log2Cell quarter samples, and straight lines between them.
int SmoothNoise(int x, int y, int log2Cell, int seed) {
  const int cell = 1 << log2Cell;
  // Mask and shift agree for negative positions too: with cells of 16, -3 lies in cell -1 at
  // offset 13.
  const int right = x & (cell - 1), down = y & (cell - 1);
  const auto row = [&](int gridY) {
    return Hash(x >> log2Cell, gridY, seed) * (cell - right) + Hash((x >> log2Cell) + 1, gridY, seed) * right;
  };
  // The weights add up to one cell in each direction, so the shift divides by the cell's area and
  // the result stays within 0 to 255.
  return (row(y >> log2Cell) * (cell - down) + row((y >> log2Cell) + 1) * down) >> 2 * log2Cell;
}

// At a position in quarter samples.
int Texture(int x, int y, int plane, int seed) {
  // Coarse cells span 32 samples and fine ones 4. Chroma uses the coarse noise only, squeezed into
  // 64 to 191.
  const int coarse = SmoothNoise(x, y, 7, 3 * seed + plane);
  return plane == 0 ? (3 * coarse + SmoothNoise(x, y, 4, ~seed)) / 4 : 64 + coarse / 2;
}

int Scene(int x, int y, int plane, int index, int seed) {
  // The object's centre starts at sample (8, 20) and moves 11 and 5 quarter samples a frame, so in
  // frame 4 it is at (19, 25).
  const int objectX = x - 4 * 8 - 11 * index, objectY = y - 4 * 20 - 5 * index;
  const bool inObject = std::abs(objectX) < 4 * 13 && std::abs(objectY) < 4 * 10;
  const int value =
      inObject ? Texture(2 * objectX, 2 * objectY, plane, seed + 1) : Texture(x + 3 * index, y - index, plane, seed);
  // The noise adds 0 to 2 and can exceed 255, which SyntheticFrame clamps.
  return value + Hash(x, y, index) % 3;
}

int Sample(Content content, int x, int y, int plane, int index) {
  // Thirteen samples a frame plus a changing fraction: frame 5 gives 261 quarters, or 65.25
  // samples.
  const int pan = 4 * 13 * index + index % 4;
  switch (content) {
    case Content::kScene:
      return Scene(x, y, plane, index, 0);
    case Content::kStill:
      return Texture(x, y, plane, 0);
    case Content::kFlat:
      return 70 + 50 * plane;
    case Content::kNoise:
      return Hash(x, y, 3 * index + plane);
    case Content::kCut:
      return index < kCutFrame ? Scene(x, y, plane, index, 0) : Scene(3 * x, 3 * y, plane, index, 7);
    case Content::kFade:
      // Luma loses a tenth a frame and chroma a tenth every second frame, down to one tenth. In
      // frame 4 they stand at 6/10 and 8/10.
      return Texture(x, y, plane, 0) * std::max(10 - (plane == 0 ? index : index / 2), 1) / 10;
    case Content::kAlternating:
      return Texture(x, y, plane, index % 2);
    case Content::kPanLeft:
      return Texture(x + pan, y, plane, 0);
    case Content::kPanRight:
      return Texture(x - pan, y, plane, 0);
    case Content::kPanUp:
      return Texture(x, y + pan, plane, 0);
    case Content::kPanDown:
      return Texture(x, y - pan, plane, 0);
  }
  return 0;
}

void CopyRows(const std::vector<uint8_t>& from, int fromFirst, int fromStep, std::vector<uint8_t>& to, int toFirst,
              int toStep, int rowBytes) {
  // The smaller buffer, which is the field, sets the number of rows. A frame height divisible by 4
  // splits evenly in both luma and chroma.
  const int rows = static_cast<int>(std::min(from.size(), to.size())) / rowBytes;
  for (int y = 0; y < rows; ++y) {
    std::copy_n(&from[(fromFirst + y * fromStep) * rowBytes], rowBytes, &to[(toFirst + y * toStep) * rowBytes]);
  }
}

}  // namespace

TestPicture SyntheticFrame(Content content, int width, int height, int index) {
  const auto sample = [=](int x, int y, int plane) {
    return static_cast<uint8_t>(std::clamp(Sample(content, 4 * x, 4 * y, plane, index), 0, 255));
  };
  TestPicture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.luma[y * width + x] = sample(x, y, 0);
  }
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < picture.ChromaRowBytes(); ++x) {
      // Bytes 6 and 7 are Cb and Cr of the same position, column 6.
      picture.chroma[y / 2 * picture.ChromaRowBytes() + x] = sample(x & ~1, y, 1 + x % 2);
    }
  }
  return picture;
}

TestPicture FieldOf(const TestPicture& frame, int parity) {
  TestPicture field(frame.width, frame.height / 2);
  CopyRows(frame.luma, parity, 2, field.luma, 0, 1, frame.width);
  CopyRows(frame.chroma, parity, 2, field.chroma, 0, 1, frame.ChromaRowBytes());
  return field;
}

// Both fields must have the same size. Row 3 of the bottom field becomes row 7 of the frame.
TestPicture Weave(const TestPicture& top, const TestPicture& bottom) {
  TestPicture frame(top.width, 2 * top.height);
  for (int parity = 0; parity < 2; ++parity) {
    const TestPicture& field = parity == 0 ? top : bottom;
    CopyRows(field.luma, 0, 1, frame.luma, parity, 2, frame.width);
    CopyRows(field.chroma, 0, 1, frame.chroma, parity, 2, frame.ChromaRowBytes());
  }
  return frame;
}

}  // namespace kestrix::test
