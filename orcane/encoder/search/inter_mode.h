// Partitions and their motion as the searches handle them, and the way from there to the common records.
#pragma once

#include <array>

#include "orcane/common/motion_grid.h"
#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/motion/inter_prediction.h"

namespace orcane {

// The motion of one partition.
struct OrcMePartMotion {
  std::array<int8_t, 2> refIdx{kOrcRefUnused, kOrcRefUnused};
  std::array<OrcMv, 2> mv{};  // Zero for a list that is not used.

  static OrcMePartMotion At(const OrcPartMotion& motion, OrcPartition part) {
    const int quadrant = OrcQuadrantAt(part.x, part.y);
    const int block = 4 * part.y + part.x;
    return {{motion.refIdx[0][quadrant], motion.refIdx[1][quadrant]}, {motion.mv[0][block], motion.mv[1][block]}};
  }

  void Set(int list, int index, OrcMv vector) {
    refIdx[list] = static_cast<int8_t>(index);
    mv[list] = vector;
  }

  void OrcMbStorePartMotion(OrcPartMotion& motion, OrcPartition part) const {
    for (int list = 0; list < 2; ++list) motion.SetPartition(list, part, refIdx[list], mv[list]);
  }

  bool Uses(int list) const { return refIdx[list] >= 0; }
  OrcPredDir Direction() const { return static_cast<OrcPredDir>(Uses(0) * kOrcPredL0 + Uses(1) * kOrcPredL1); }
  bool operator==(const OrcMePartMotion&) const = default;
};

// A macroblock of direct quadrants whose motion is not derived yet: no list is used, and each quadrant has the
// partitions of B_Direct_8x8 (H.264 Table 7-18).
constexpr OrcPartMotion OrcMbMotionReset(bool direct8x8Inference) {
  return {.layout = direct8x8Inference ? kOrcLayout8x8 : kOrcLayout4x4};
}

// The shapes down to 8x8, which divide a macroblock evenly.
inline constexpr int kMbShapes = kShape8x8 + 1;
inline constexpr std::array<int, kMbShapes> kPartitionCount = [] {
  std::array<int, kMbShapes> counts{};
  for (int shape = 0; shape < kMbShapes; ++shape) counts[shape] = OrcMbShapeTable[shape].partitionCount;
  return counts;
}();
inline constexpr std::array<OrcLayout, kMbShapes> kShapeLayout = {kOrcLayout16x16, kOrcLayout16x8, kOrcLayout8x16,
                                                                  kOrcLayout8x8};

inline constexpr OrcPartition kShapePartitions[kMbShapes][4] = {
    {kOrcWholeMb},
    {{0, 0, 4, 2}, {0, 2, 4, 2}},
    {{0, 0, 2, 4}, {2, 0, 2, 4}},
    {OrcQuadrant(0), OrcQuadrant(1), OrcQuadrant(2), OrcQuadrant(3)}};

constexpr OrcPartition OrcMePartition(OrcMeShape shape, int part) { return kShapePartitions[shape][part]; }

// Calls `use` with the partition as a constant, so that what is inlined into it loses its tests of the position.
template <class Use>
[[gnu::always_inline]] inline auto OrcMeWithPartition(OrcMeShape shape, int part, const Use& use) {
  if (shape == kShape16x16) return use(kOrcWholeMb);
  if (shape == kShape16x8) return part == 0 ? use(OrcMePartition(kShape16x8, 0)) : use(OrcMePartition(kShape16x8, 1));
  if (shape == kShape8x16) return part == 0 ? use(OrcMePartition(kShape8x16, 0)) : use(OrcMePartition(kShape8x16, 1));
  if (part < 2) return part == 0 ? use(OrcQuadrant(0)) : use(OrcQuadrant(1));
  return part == 2 ? use(OrcQuadrant(2)) : use(OrcQuadrant(3));
}

constexpr OrcMcBlockRect OrcMeRect(OrcPartition part) {
  return {4 * part.x, 4 * part.y, 4 * part.width, 4 * part.height};
}

// The first sample of a partition in the luma of a work buffer.
constexpr const uint8_t* OrcMeSamplesOf(const uint8_t* luma, OrcPartition part) {
  return luma + 4 * (part.y * kMbPixelsPitch + part.x);
}

// mb_type in a B slice (H.264 Table 7-14), by the directions of the first two partitions.
constexpr int OrcMeBMbType(OrcLayout layout, OrcPredDir first, OrcPredDir second) {
  constexpr int k16x8Types[3][3] = {{4, 8, 12}, {10, 6, 14}, {16, 18, 20}};
  if (layout == kOrcLayout16x16) return first;
  if (OrcHasQuadrants(layout)) return kOrcB8x8;
  return k16x8Types[first - kOrcPredL0][second - kOrcPredL0] + (layout == kOrcLayout8x16);
}

}  // namespace orcane
