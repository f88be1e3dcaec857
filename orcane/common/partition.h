// The geometry of blocks and partitions inside a macroblock, and what mb_type and sub_mb_type say about it.
// Positions and sizes are in units of 4x4 luma blocks.

#pragma once

#include <array>
#include <cstdint>

namespace orcane {

// The position of luma4x4BlkIdx (H.264 6.4.3), and its inverse.
constexpr int OrcBlockX(int index) { return (index & 1) | (index >> 1 & 2); }
constexpr int OrcBlockY(int index) { return (index >> 1 & 1) | (index >> 2 & 2); }
constexpr int OrcBlockIndex(int x, int y) { return (x & 1) | (y & 1) << 1 | (x & 2) << 1 | (y & 2) << 2; }

// The 8x8 quadrant that holds a block.
constexpr int OrcQuadrantAt(int x, int y) { return (x >> 1) | (y & 2); }

struct OrcPartition {
  uint8_t x, y, width, height;
};

inline constexpr OrcPartition kOrcWholeMb = {0, 0, 4, 4};

constexpr OrcPartition OrcQuadrant(int index) {
  return {static_cast<uint8_t>(2 * (index & 1)), static_cast<uint8_t>(index & 2), 2, 2};
}

// How a square is divided: the macroblock itself, or one of its quadrants.
enum OrcSplit : uint8_t { kOrcSplitNone = 0, kOrcSplitLeftRight = 1, kOrcSplitTopBottom = 2, kOrcSplitFour = 3 };

// How a macroblock is partitioned. Codes below 256 are four quadrants, with the OrcSplit of quadrant k in bits 2k
// and 2k + 1.
using OrcLayout = uint16_t;
inline constexpr OrcLayout kOrcLayout8x8 = 0;
inline constexpr OrcLayout kOrcLayout4x4 = 255;
inline constexpr OrcLayout kOrcLayout16x16 = 256 + kOrcSplitNone;
inline constexpr OrcLayout kOrcLayout8x16 = 256 + kOrcSplitLeftRight;
inline constexpr OrcLayout kOrcLayout16x8 = 256 + kOrcSplitTopBottom;
inline constexpr int kOrcLayoutCount = 259;

constexpr bool OrcHasQuadrants(OrcLayout layout) { return layout < kOrcLayout16x16; }

// The partitions of one layout, in the order of mbPartIdx and subMbPartIdx.
struct OrcPartShape {
  uint8_t partCount = 0;
  OrcPartition parts[16] = {};

  constexpr const OrcPartition* begin() const { return parts; }
  constexpr const OrcPartition* end() const { return parts + partCount; }
};

extern const std::array<OrcPartShape, kOrcLayoutCount> OrcPartShapeMap;

// The reference lists that a partition predicts from, one bit each.
enum OrcPredDir : uint8_t { kOrcPredDirect = 0, kOrcPredL0 = 1, kOrcPredL1 = 2, kOrcPredBi = 3 };

constexpr bool OrcUsesList(OrcPredDir direction, int list) { return direction >> list & 1; }

// Tables 7-13 and 7-14. Types with quadrants take their directions from sub_mb_type.
struct OrcMbTypeInfo {
  OrcLayout layout;
  OrcPredDir predDir[2];
};

inline constexpr int kOrcP8x8 = 3;
inline constexpr int kOrcP8x8Ref0 = 4;
inline constexpr int kOrcBDirect16x16 = 0;
inline constexpr int kOrcB8x8 = 22;

inline constexpr OrcMbTypeInfo kOrcPMbTypes[5] = {{kOrcLayout16x16, {kOrcPredL0}},
                                                  {kOrcLayout16x8, {kOrcPredL0, kOrcPredL0}},
                                                  {kOrcLayout8x16, {kOrcPredL0, kOrcPredL0}},
                                                  {kOrcLayout8x8, {}},
                                                  {kOrcLayout8x8, {}}};

inline constexpr OrcMbTypeInfo kOrcBMbTypes[23] = {{kOrcLayout16x16, {kOrcPredDirect}},
                                                   {kOrcLayout16x16, {kOrcPredL0}},
                                                   {kOrcLayout16x16, {kOrcPredL1}},
                                                   {kOrcLayout16x16, {kOrcPredBi}},
                                                   {kOrcLayout16x8, {kOrcPredL0, kOrcPredL0}},
                                                   {kOrcLayout8x16, {kOrcPredL0, kOrcPredL0}},
                                                   {kOrcLayout16x8, {kOrcPredL1, kOrcPredL1}},
                                                   {kOrcLayout8x16, {kOrcPredL1, kOrcPredL1}},
                                                   {kOrcLayout16x8, {kOrcPredL0, kOrcPredL1}},
                                                   {kOrcLayout8x16, {kOrcPredL0, kOrcPredL1}},
                                                   {kOrcLayout16x8, {kOrcPredL1, kOrcPredL0}},
                                                   {kOrcLayout8x16, {kOrcPredL1, kOrcPredL0}},
                                                   {kOrcLayout16x8, {kOrcPredL0, kOrcPredBi}},
                                                   {kOrcLayout8x16, {kOrcPredL0, kOrcPredBi}},
                                                   {kOrcLayout16x8, {kOrcPredL1, kOrcPredBi}},
                                                   {kOrcLayout8x16, {kOrcPredL1, kOrcPredBi}},
                                                   {kOrcLayout16x8, {kOrcPredBi, kOrcPredL0}},
                                                   {kOrcLayout8x16, {kOrcPredBi, kOrcPredL0}},
                                                   {kOrcLayout16x8, {kOrcPredBi, kOrcPredL1}},
                                                   {kOrcLayout8x16, {kOrcPredBi, kOrcPredL1}},
                                                   {kOrcLayout16x8, {kOrcPredBi, kOrcPredBi}},
                                                   {kOrcLayout8x16, {kOrcPredBi, kOrcPredBi}},
                                                   {kOrcLayout8x8, {}}};

// Tables 7-17 and 7-18.
struct OrcSubMbTypeInfo {
  OrcSplit split;
  OrcPredDir predDir;
};

inline constexpr OrcSubMbTypeInfo kOrcPSubMbTypes[4] = {{kOrcSplitNone, kOrcPredL0},
                                                        {kOrcSplitTopBottom, kOrcPredL0},
                                                        {kOrcSplitLeftRight, kOrcPredL0},
                                                        {kOrcSplitFour, kOrcPredL0}};

inline constexpr OrcSubMbTypeInfo kOrcBSubMbTypes[13] = {
    {kOrcSplitNone, kOrcPredDirect},  {kOrcSplitNone, kOrcPredL0},      {kOrcSplitNone, kOrcPredL1},
    {kOrcSplitNone, kOrcPredBi},      {kOrcSplitTopBottom, kOrcPredL0}, {kOrcSplitLeftRight, kOrcPredL0},
    {kOrcSplitTopBottom, kOrcPredL1}, {kOrcSplitLeftRight, kOrcPredL1}, {kOrcSplitTopBottom, kOrcPredBi},
    {kOrcSplitLeftRight, kOrcPredBi}, {kOrcSplitFour, kOrcPredL0},      {kOrcSplitFour, kOrcPredL1},
    {kOrcSplitFour, kOrcPredBi}};

}  // namespace orcane
