// residual_block_cavlc() (H.264 7.3.5.3.2 and 9.2), for a bit writer or a bit counter.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "orcane/common/cavlc_tables.h"
#include "orcane/encoder/bitstream/bit_writer.h"
#include "orcane/encoder/bitstream/level_mask.h"

namespace orcane {

constexpr OrcVlc OrcCavlcCoeffTokenCode(int ncClass, int totalCoeff, int trailingOnes) {
  return kOrcCoeffToken[ncClass][totalCoeff][trailingOnes];
}
constexpr OrcVlc OrcCavlcTotalZerosCode(int totalCoeff, int totalZeros) {
  return kOrcTotalZeros[totalCoeff - 1][totalZeros];
}
constexpr OrcVlc OrcCavlcTotalZerosDcCode(int totalCoeff, int totalZeros) {
  return kOrcTotalZerosChromaDc[totalCoeff - 1][totalZeros];
}
constexpr OrcVlc OrcCavlcRunBeforeCode(int zerosLeft, int run) {
  return kOrcRunBefore[std::min(zerosLeft, 7) - 1][run];
}

template <class Sink>
inline void OrcCavlcPut(Sink& sink, OrcVlc code) {
  OrcBitsPut(sink, code.bits, code.length);
}

// level_prefix and level_suffix in one put: the prefix's zeros, and then its one in front of the suffix.
template <class Sink>
inline void OrcCavlcWriteLevel(Sink& sink, uint32_t levelCode, uint32_t suffixLength) {
  const uint32_t prefix = levelCode >> suffixLength;
  const uint32_t escapeBase = 15u << std::max(suffixLength, 1u);
  if (prefix < 14 || (prefix == 14 && suffixLength != 0)) [[likely]] {
    const uint32_t one = 1u << suffixLength;
    OrcBitsPut(sink, one | (levelCode & (one - 1)), prefix + 1 + suffixLength);
  } else if (levelCode < escapeBase) {
    OrcBitsPut(sink, 16 | (levelCode - 14), 14 + 1 + 4);
  } else {
    // From level_prefix 15 on the suffix has level_prefix - 3 bits.
    const uint32_t code = levelCode - escapeBase + 4096;
    OrcBitsPut(sink, code, 2 * static_cast<uint32_t>(std::bit_width(code)) + 2);
  }
}

// Writes a block of `Count` levels in scan order (16, 15, or 4 for chroma DC) and returns TotalCoeff.
template <int Count, class Sink>
int OrcCavlcWriteResidualBlock(Sink& out, int ncClass, const int16_t* levels) {
  int positions[Count];  // From the last level to the first.
  int total = 0;
  for (auto mask = OrcLevelMask<Count>(levels); mask != 0;) positions[total++] = OrcTakeLastLevel(mask);
  if (total == 0) {
    OrcCavlcPut(out, OrcCavlcCoeffTokenCode(ncClass, 0, 0));
    return 0;
  }

  Sink sink = out;  // A local, which the stores of bytes cannot alias.
  int trailingOnes = 0;
  uint32_t signs = 0;
  for (; trailingOnes < std::min(total, 3) && std::abs(levels[positions[trailingOnes]]) == 1; ++trailingOnes) {
    signs = signs << 1 | (levels[positions[trailingOnes]] < 0);
  }
  const OrcVlc token = OrcCavlcCoeffTokenCode(ncClass, total, trailingOnes);
  OrcBitsPut(sink, uint32_t{token.bits} << trailingOnes | signs, token.length + static_cast<uint32_t>(trailingOnes));

  uint32_t suffixLength = total > 10 && trailingOnes < 3;
  uint32_t excluded = trailingOnes < 3 ? 2 : 0;  // The codes of 1 and -1, which the first level then cannot be.
  for (int i = trailingOnes; i < total; ++i) {
    const int level = levels[positions[i]];
    const auto magnitude = static_cast<uint32_t>(std::abs(level));
    OrcCavlcWriteLevel(sink, 2 * (magnitude - 1) + (level < 0) - excluded, suffixLength);
    excluded = 0;
    suffixLength = std::max(suffixLength, 1u);
    suffixLength += (suffixLength < 6) & (magnitude > 3u << (suffixLength - 1));
  }

  int zerosLeft = positions[0] + 1 - total;
  if (total < Count) {
    OrcCavlcPut(sink,
                Count == 4 ? OrcCavlcTotalZerosDcCode(total, zerosLeft) : OrcCavlcTotalZerosCode(total, zerosLeft));
  }
  for (int i = 1; i < total && zerosLeft > 0; ++i) {
    const int run = positions[i - 1] - positions[i] - 1;
    OrcCavlcPut(sink, OrcCavlcRunBeforeCode(zerosLeft, run));
    zerosLeft -= run;
  }
  out = sink;
  return total;
}

}  // namespace orcane
