// Codes one picture as the line data of an Animation sample.

#pragma once

#include "codecs/rle/format.h"

namespace kestrix::rle {

// A unit is one pixel at depths 16, 24 (read from ARGB) and 32, four bytes of a row at 2, 4 and 8, and two at 1.
enum class Depth { k1, kIndexed, k16, k24, k32 };

struct RLECompressorState {
  Depth depth = Depth::k32;
  int lines = 0;
  int unitsPerLine = 0;

  const uint8_t* current = nullptr;
  ptrdiff_t currentBytesPerRow = 0;

  // What a decoder shows. Every coded unit is written into it; a difference frame codes only what departs from it.
  uint8_t* reference = nullptr;
  ptrdiff_t referenceBytesPerRow = 0;
  bool keyFrame = true;

  // Units this near in colour count as equal. Indexed depths are always compared exactly.
  int repeatTolerance = 0;
  int skipTolerance = 0;
};

struct CompressedFrame {
  LineRange lines;  // from the first to the last that changed
  size_t size = 0;  // with the end code
  size_t codedUnits = 0;
};

// The most bytes that a frame of this depth and size can take.
size_t RLECompressor_WorstCaseSize(const RLECompressorState& state);

// `out` has room for the worst case.
CompressedFrame RLECompressor_CompressFrame(const RLECompressorState& state, uint8_t* out);

}  // namespace kestrix::rle
