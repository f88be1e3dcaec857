// Motion vector prediction (H.264 8.4.1.1 and 8.4.1.3). `current` is the motion of the current macroblock, of which
// only the partitions before the predicted one are read.

#pragma once

#include "orcane/common/mb_context.h"

namespace orcane {

struct OrcBlockMotion {
  OrcMv mv;
  int refIdx;
};

// The partitions A, B and C beside a partition, in one list. D has already taken the place of an unavailable C.
struct OrcMvpNeighbours {
  OrcBlockMotion a, b, c;
};

inline OrcBlockMotion OrcMotionAt(const OrcMbMotion& motion, int list, int x, int y) {
  return {motion.mv[list][4 * y + x], motion.refIdx[list][OrcQuadrantAt(x, y)]};
}

// A block of a neighbouring macroblock, in the current macroblock's units of lines and reference indices.
template <bool kMbaff>
inline OrcBlockMotion OrcNeighbourMotion(const OrcMbContext& context, OrcNeighbourRow where, int list, int x) {
  const OrcBlockMotion block = OrcMotionAt(*where.mb->motion, list, x, where.row);
  if (!kMbaff || block.refIdx < 0 || where.mb->mb_field_decoding_flag == context.fieldMb) return block;
  if (context.fieldMb) return {{block.mv.x, block.mv.y / 2}, 2 * block.refIdx};
  return {{block.mv.x, 2 * block.mv.y}, block.refIdx >> 1};
}

// 8.4.1.3.2.
template <bool kMbaff = false>
[[gnu::always_inline]] inline OrcMvpNeighbours OrcMvpGatherNeighbours(const OrcMbContext& context,
                                                                      const OrcMbMotion& current, int list,
                                                                      OrcPartition part) {
  const int x = part.x, y = part.y, right = x + part.width;
  const auto inside = [&](int column, int row) { return OrcMotionAt(current, list, column, row); };
  const auto outside = [&](OrcNeighbourRow where, int column) {
    return OrcNeighbourMotion<kMbaff>(context, where, list, column);
  };
  const auto above = [&](int column) { return y > 0 ? inside(column, y - 1) : outside({context.mbB, 3}, column); };

  OrcMvpNeighbours found;
  found.a = x > 0 ? inside(x - 1, y) : outside(context.Left<kMbaff>(y), 3);
  found.b = above(x);
  found.c = {{}, kOrcRefUnavailable};
  if (right == 4) {
    if (y == 0) found.c = outside({context.mbC, 3}, 0);
  } else if (y == 0 || OrcBlockIndex(right, y - 1) < OrcBlockIndex(x, y)) {
    found.c = above(right);
  }
  if (found.c.refIdx == kOrcRefUnavailable) found.c = x > 0 ? above(x - 1) : outside(context.AboveLeft<kMbaff>(y), 3);
  return found;
}

// 8.4.1.3.1.
inline OrcMv OrcMvPredMedian(const OrcMvpNeighbours& n, int refIdx) {
  if (n.b.refIdx == kOrcRefUnavailable && n.c.refIdx == kOrcRefUnavailable) return n.a.mv;
  const uint32_t a = n.a.refIdx == refIdx, b = n.b.refIdx == refIdx, c = n.c.refIdx == refIdx;
  const uint32_t onlyMatch = (n.a.mv.Packed() & -a) | (n.b.mv.Packed() & -b) | (n.c.mv.Packed() & -c);
  return a + b + c == 1 ? OrcMv::FromPacked(onlyMatch) : Median(n.a.mv, n.b.mv, n.c.mv);
}

// The median, unless the partition is 16x8 or 8x16 and its preferred neighbour has the same reference.
inline OrcMv OrcMvPredDirectional(const OrcMvpNeighbours& n, OrcPartition part, int refIdx) {
  if (part.width * part.height == 8) {
    const OrcBlockMotion preferred = part.width == 4 ? (part.y == 0 ? n.b : n.a) : (part.x == 0 ? n.a : n.c);
    if (preferred.refIdx == refIdx) return preferred.mv;
  }
  return OrcMvPredMedian(n, refIdx);
}

// The predictor of any partition.
template <bool kMbaff = false>
[[gnu::always_inline]] inline OrcMv OrcMvpPredictPartition(const OrcMbContext& context, const OrcMbMotion& current,
                                                           int list, OrcPartition part, int refIdx) {
  return OrcMvPredDirectional(OrcMvpGatherNeighbours<kMbaff>(context, current, list, part), part, refIdx);
}

// The neighbours of the macroblock as a whole.
template <bool kMbaff = false>
inline OrcMvpNeighbours OrcMvMbNeighbours(const OrcMbContext& context, int list) {
  return OrcMvpGatherNeighbours<kMbaff>(context, *kOrcUnavailableMb.motion, list, kOrcWholeMb);
}

// The vector of a P_Skip macroblock (8.4.1.1).
template <bool kMbaff = false>
inline OrcMv OrcMvPredPSkip(const OrcMbContext& context) {
  const OrcMvpNeighbours n = OrcMvMbNeighbours<kMbaff>(context, 0);
  const auto stops = [](OrcBlockMotion block) {
    return (block.refIdx == kOrcRefUnavailable) | ((block.refIdx == 0) & block.mv.IsZero());
  };
  return stops(n.a) | stops(n.b) ? OrcMv{} : OrcMvPredMedian(n, 0);
}

// The one partition of a P_Skip macroblock: list 0 with ref_idx 0 and the P_Skip vector, list 1 unused.
template <bool kMbaff = false>
inline void OrcMbSetupPSkipPart(const OrcMbContext& context, OrcMbMotion& motion) {
  motion.layout = kOrcLayout16x16;
  motion.SetPartition(0, kOrcWholeMb, 0, OrcMvPredPSkip<kMbaff>(context));
  motion.SetPartition(1, kOrcWholeMb, kOrcRefUnused, OrcMv{});
}

}  // namespace orcane
