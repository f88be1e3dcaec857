// The limits of each level as the encoder applies them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orcane/common/levels.h"

namespace orcane {

// The standard's limits, but for level 4.2, which is held to less.
inline constexpr auto kOrcEncoderLevels = [] {
  auto levels = kLevelLimits;
  for (OrcLevelLimits& level : levels) {
    if (level.level_idc != 42) continue;
    level.maxMbps = 491520;
    level.maxFs = 8192;
  }
  return levels;
}();

inline constexpr size_t kOrcTopLevelRow = kOrcEncoderLevels.size() - 1;

// The row of a level; above kOrcTopLevelRow when there is none.
constexpr size_t OrcLevelRow(int level_idc, bool constraint_set3_flag = false) {
  const OrcLevelLimits* level = OrcFindLevel(level_idc, constraint_set3_flag);
  return level != nullptr ? static_cast<size_t>(level - kLevelLimits.data()) : kLevelLimits.size();
}

constexpr uint32_t OrcLevelMaxBitRate(const OrcLevelLimits& level) { return static_cast<uint32_t>(level.maxBr) * 1000; }
constexpr uint32_t OrcLevelMaxCpbBits(const OrcLevelLimits& level) {
  return static_cast<uint32_t>(level.maxCpb) * 1000;
}

// SliceRate of H.264 Table A-4; 0 where the level does not limit the slices.
constexpr int OrcLevelSliceRate(const OrcLevelLimits& level) {
  if (level.level_idc < 30) return 0;
  if (level.level_idc == 30) return 22;
  return level.level_idc <= 40 ? 60 : 24;
}

}  // namespace orcane
