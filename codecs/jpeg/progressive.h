// The scans of a progressive image (T.81 G.1.2), gathered into coefficients for the whole picture.

#pragma once

#include <vector>

#include "codecs/jpeg/markers.h"

namespace kestrix::jpeg {

class ProgressiveImage {
 public:
  using Levels = std::array<int16_t, 64>;  // in zig-zag order

  // Keeps the first `mcuRows` rows of the frame. Throws std::bad_alloc.
  ProgressiveImage(const Frame& frame, int mcuRows);

  // Stops after the rows that are kept.
  bool JPEGCore_DecodeProgressiveBlocks(const Scan& scan, JPEGBitSource& bits);

  // Block (x, y) of a component's own grid.
  Levels& At(int component, int x, int y) {
    const size_t columns = mcuColumns_ * frame_.components[component].sampling.horizontal;
    return coefficientBuffers_[component][y * columns + x];
  }

 private:
  const Frame frame_;
  const int mcuColumns_, mcuRows_;
  std::array<std::vector<Levels>, kMaxComponents> coefficientBuffers_;
};

}  // namespace kestrix::jpeg
