/*
 * Prepares a quantisation table so that dequantising a level and scaling it for the block
 * transform take one multiplication, one addition and one shift. The constructor derives the
 * multipliers and their common shift, and kPlaces maps zig-zag positions to the layout of
 * CoefficientBlock.
 */
#include "codecs/jpeg/quantization.h"

#include <algorithm>

#include "codecs/jpeg/tables.h"

namespace kestrix::jpeg {

constinit const std::array<uint8_t, 64> JPEGQuantTable::kPlaces = [] {
  std::array<uint8_t, 64> places{};
  // An entry of 10 means row 1, column 2 and becomes place 17.
  for (int k = 0; k < 64; ++k) places[k] = CoefficientBlock::Place(kZigZag[k] / 8, kZigZag[k] % 8);
  return places;
}();

JPEGQuantTable::JPEGQuantTable(const std::array<uint16_t, 64>& values)
    : prescaled_(JPEGCore_PrescaleQuantTable(values)) {}

// The products have 13 fraction bits, of which as many are kept as leave the largest within 16 bits.
JPEGQuantTable::Prescaled JPEGQuantTable::JPEGCore_PrescaleQuantTable(const std::array<uint16_t, 64>& values) {
  // cos(m pi / 16) / 4 for m = 4, 1, 2, 3, 4, 3, 2, 1.
  constexpr double kScale[8] = {0.1767766952966369, 0.2451963201008076, 0.23096988312782168, 0.2078674030756363,
                                0.1767766952966369, 0.2078674030756363, 0.23096988312782168, 0.2451963201008076};
  constexpr int kFractionBits = 13;
  std::array<int64_t, 64> products;
  for (int k = 0; k < 64; ++k)
    products[k] = static_cast<int64_t>(values[k] * (kScale[kZigZag[k] / 8] * (kScale[kZigZag[k] % 8] * 4 * 262144)));

  // If the largest product is 524288, dropping 3 bits still gives 65536, so 4 go. Its multiplier
  // is 32768, shift is 9, half is 256, and level 1 becomes 33024 >> 9 = 64.
  int dropped = 1;
  const auto rounded = [&dropped](int64_t product) { return (product + (1 << (dropped - 1))) >> dropped; };
  while (rounded(*std::max_element(products.begin(), products.end())) > UINT16_MAX) ++dropped;

  Prescaled prescaled;
  // Beyond 13 dropped bits the shift stays 0, and the multipliers are shifted left instead.
  prescaled.shift = std::max(kFractionBits - dropped, 0);
  prescaled.half = (1 << prescaled.shift) / 2;
  for (int k = 0; k < 64; ++k)
    prescaled.multipliers[k] = static_cast<int32_t>(rounded(products[k]) << std::max(dropped - kFractionBits, 0));
  return prescaled;
}

}  // namespace kestrix::jpeg
