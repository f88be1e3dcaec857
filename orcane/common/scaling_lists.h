// The scaling lists in force for a picture.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/parameter_sets.h"

namespace orcane {

inline constexpr uint8_t kFlatWeightScale = 16;

// H.264 Tables 7-3 and 7-4, in zig-zag order.
inline constexpr std::array<uint8_t, 16> kDefault4x4Intra = {6,  13, 13, 20, 20, 20, 28, 28,
                                                             28, 28, 32, 32, 32, 37, 37, 42};
inline constexpr std::array<uint8_t, 16> kDefault4x4Inter = {10, 14, 14, 20, 20, 20, 24, 24,
                                                             24, 24, 27, 27, 27, 30, 30, 34};
inline constexpr std::array<uint8_t, 64> kDefault8x8Intra = {
    6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
    25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
    31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
inline constexpr std::array<uint8_t, 64> kDefault8x8Inter = {
    9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
    27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// Applies the fall-back rules of Table 7-2. Every weight is kFlatWeightScale when neither set has a matrix.
OrcScalingLists OrcResolveScalingLists(const OrcSps& sps, const OrcPps& pps);

}  // namespace orcane
