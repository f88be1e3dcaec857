#pragma once

#include <array>
#include <cstdint>

#include "codecs/jpeg/kernels.h"

namespace kestrix::jpeg {

// A quantisation table with the scale factors of the block transform folded in.
class JPEGQuantTable {
 public:
  // The values are in zig-zag order.
  explicit JPEGQuantTable(const std::array<uint16_t, 64>& values);

  // Stores the k-th coefficient of the zig-zag sequence. False when it does not fit.
  bool Dequantize(int k, int level, CoefficientBlock& block) const {
    const int64_t coefficient = (int64_t{level} * prescaled_.multipliers[k] + prescaled_.half) >> prescaled_.shift;
    block.values[kPlaces[k]] = static_cast<int16_t>(coefficient);
    return coefficient == static_cast<int16_t>(coefficient);
  }

 private:
  static const std::array<uint8_t, 64> kPlaces;

  // A coefficient is (level * multipliers[k] + half) >> shift.
  struct Prescaled {
    std::array<int32_t, 64> multipliers;
    int shift;
    int half;
  };

  // Folds the scale factors of the block transform into the table's values.
  static Prescaled JPEGCore_PrescaleQuantTable(const std::array<uint16_t, 64>& values);

  Prescaled prescaled_;
};

}  // namespace kestrix::jpeg
