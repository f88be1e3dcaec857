// Dequantisation (H.264 8.5.9 and 8.5.12.1).

#pragma once

#include <cstdint>

#include "orcane/common/parameter_sets.h"

namespace orcane {

// LevelScale4x4 and LevelScale8x8: [list][qp % 6][coefficient index], the lists numbered as in OrcScalingLists.
struct OrcLevelScale {
  alignas(16) int16_t scale4x4[6][6][16];
  alignas(16) int16_t OrcDequantRows8x8[2][6][64];
};

void OrcBuildLevelScale(const OrcScalingLists& lists, OrcLevelScale& scale);

// One coefficient of a 4x4 (kShift 4) or 8x8 (kShift 6) block; `qpPer` is qp / 6. Shifting up before shifting down
// gives both of the standard's cases. The product has 32 bits and wraps only where the result would not fit anyway.
template <int kShift>
constexpr int16_t OrcDequantise(int level, int levelScale, int qpPer) {
  const uint32_t product = static_cast<uint32_t>(level) * static_cast<uint32_t>(levelScale << qpPer);
  return static_cast<int16_t>((product + (1u << (kShift - 1))) >> kShift);
}

}  // namespace orcane
