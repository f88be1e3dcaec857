// The quantiser of every QP, worked out at compile time. Blocks are column-major, as everywhere in the library.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/transform_tables.h"

namespace orcane {

// level = (|coefficient| * mf + offset) >> (16 + shift), with the coefficient's sign
// dequantised = (level * scale + half of the divisor) >> scaleShift (H.264 8.5.12.1 and 8.5.13)
template <int Count>
struct OrcQuantParams {
  alignas(16) uint16_t mf[Count];
  alignas(16) int16_t zeroBound[Count];  // the largest magnitude whose level is 0
  alignas(16) int16_t scale[Count];
  uint32_t offset;
  int shift;
  int scaleShift;  // 0 for 4x4 blocks
};

template <int Count>
using OrcQuantTable = std::array<OrcQuantParams<Count>, kOrcMaxQp + 1>;

// Intra rounding adds a third of a step, inter rounding a sixth.
extern const OrcQuantTable<16> kOrcQuantIntra4x4;
extern const OrcQuantTable<16> kOrcQuantInter4x4;

// All 8x8 blocks have intra rounding. Their tables are symmetric, so they fit a transposed block as well.
extern const OrcQuantTable<64> kOrcQuantFlat8x8;
extern const OrcQuantTable<64> kOrcQuantDefaultIntra8x8;
extern const OrcQuantTable<64> kOrcQuantDefaultInter8x8;

constexpr int OrcQuantLevel(int coefficient, uint32_t mf, uint32_t offset, int shift) {
  const auto magnitude = static_cast<uint32_t>(coefficient < 0 ? -coefficient : coefficient);
  const auto level = static_cast<int>((magnitude * mf + offset) >> (16 + shift));
  return coefficient < 0 ? -level : level;
}

// A value of the luma or chroma DC transform has twice the step of its block's first coefficient.
constexpr int OrcQuantDcLevel(int value, const OrcQuantParams<16>& params) {
  return OrcQuantLevel(value, params.mf[0] / 2, params.offset, params.shift);
}

}  // namespace orcane
