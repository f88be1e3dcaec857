// The limits of the levels (H.264 Table A-1).

#pragma once

#include <array>

namespace orcane {

// MaxDpbFrames at its largest, which also bounds max_num_ref_frames (H.264 A.3.1 h, 7.4.2.1.1).
inline constexpr int kMaxDpbFrames = 16;

struct OrcLevelLimits {
  int level_idc;
  bool is1b;    // signalled as level_idc 11 with constraint_set3_flag
  int maxMbps;  // macroblocks per second
  int maxFs;    // macroblocks per frame
  int maxDpbMbs;
  int maxBr;    // 1000 bits per second
  int maxCpb;   // 1000 bits
  int maxVmvR;  // vertical vectors lie in [-maxVmvR, maxVmvR) luma frame samples
};

// In ascending order of capability.
inline constexpr std::array<OrcLevelLimits, 17> kLevelLimits = {{
    {10, false, 1485, 99, 396, 64, 175, 64},
    {11, true, 1485, 99, 396, 128, 350, 64},
    {11, false, 3000, 396, 900, 192, 500, 128},
    {12, false, 6000, 396, 2376, 384, 1000, 128},
    {13, false, 11880, 396, 2376, 768, 2000, 128},
    {20, false, 11880, 396, 2376, 2000, 2000, 128},
    {21, false, 19800, 792, 4752, 4000, 4000, 256},
    {22, false, 20250, 1620, 8100, 4000, 4000, 256},
    {30, false, 40500, 1620, 8100, 10000, 10000, 256},
    {31, false, 108000, 3600, 18000, 14000, 14000, 512},
    {32, false, 216000, 5120, 20480, 20000, 20000, 512},
    {40, false, 245760, 8192, 32768, 20000, 25000, 512},
    {41, false, 245760, 8192, 32768, 50000, 62500, 512},
    {42, false, 522240, 8704, 34816, 50000, 62500, 512},
    {50, false, 589824, 22080, 110400, 135000, 135000, 512},
    {51, false, 983040, 36864, 184320, 240000, 240000, 512},
    {52, false, 2073600, 36864, 184320, 240000, 240000, 512},
}};

// Null for a level_idc that names no level.
constexpr const OrcLevelLimits* OrcFindLevel(int level_idc, bool constraint_set3_flag) {
  const bool is1b = level_idc == 11 && constraint_set3_flag;
  for (const OrcLevelLimits& level : kLevelLimits) {
    if (level.level_idc == level_idc && level.is1b == is1b) return &level;
  }
  return nullptr;
}

}  // namespace orcane
