#pragma once

#include "orcane/common/cabac_tables.h"
#include "orcane/common/level_scale.h"

namespace orcane {

// Where the levels of a residual block go. They are dequantised as they are parsed, except those of DC blocks,
// which have a transform to go through first.
struct OrcBlockTarget {
  int16_t* coefs;       // cleared beforehand
  const uint8_t* scan;  // from the block's first coded position on
  const int16_t* levelScale;
  int qpPer;

  template <OrcBlockCategory kCategory>
  [[gnu::always_inline]] void Put(int position, int level) const {
    const int index = scan[position];
    if constexpr (kCategory == kOrcLumaDc || kCategory == kOrcChromaDc) {
      coefs[index] = static_cast<int16_t>(level);
    } else {
      constexpr int kShift = kCategory == kOrcLuma8x8 ? 6 : 4;
      coefs[index] = OrcDequantise<kShift>(level, levelScale[index], qpPer);
    }
  }
};

}  // namespace orcane
