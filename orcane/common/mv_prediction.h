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

inline OrcBlockMotion OrcMotionAt(const OrcPartMotion& motion, int list, int x, int y) {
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

// The neighbours of the block at column x and row y of the current macroblock (6.4.11.7): A to its left, B above
// it, D above and to the left. Each lies in the current macroblock, where only partitions before the predicted one
// are read, or in a neighbouring one.
template <bool kMbaff>
inline OrcBlockMotion OrcMvpFetchA(const OrcMbContext& context, const OrcPartMotion& current, int list, int x, int y) {
  return x > 0 ? OrcMotionAt(current, list, x - 1, y)
               : OrcNeighbourMotion<kMbaff>(context, context.Left<kMbaff>(y), list, 3);
}

template <bool kMbaff>
inline OrcBlockMotion OrcMvpFetchB(const OrcMbContext& context, const OrcPartMotion& current, int list, int x, int y) {
  return y > 0 ? OrcMotionAt(current, list, x, y - 1) : OrcNeighbourMotion<kMbaff>(context, {context.mbB, 3}, list, x);
}

template <bool kMbaff>
inline OrcBlockMotion OrcMvpFetchD(const OrcMbContext& context, const OrcPartMotion& current, int list, int x, int y) {
  return x > 0 ? OrcMvpFetchB<kMbaff>(context, current, list, x - 1, y)
               : OrcNeighbourMotion<kMbaff>(context, context.AboveLeft<kMbaff>(y), list, 3);
}

// C, above and to the right of the partition: unavailable where that block is not coded yet, which is always so in
// the macroblock to the right.
template <bool kMbaff>
inline OrcBlockMotion OrcMvpFetchC(const OrcMbContext& context, const OrcPartMotion& current, int list,
                                   OrcPartition part) {
  const int right = part.x + part.width;
  if (right == 4)
    return part.y == 0 ? OrcNeighbourMotion<kMbaff>(context, {context.mbC, 3}, list, 0)
                       : OrcBlockMotion{{}, kOrcRefUnavailable};
  if (part.y == 0 || OrcBlockIndex(right, part.y - 1) < OrcBlockIndex(part.x, part.y))
    return OrcMvpFetchB<kMbaff>(context, current, list, right, part.y);
  return {{}, kOrcRefUnavailable};
}

// 8.4.1.3.2.
template <bool kMbaff = false>
[[gnu::always_inline]] inline OrcMvpNeighbours OrcMvpGatherNeighbours(const OrcMbContext& context,
                                                                      const OrcPartMotion& current, int list,
                                                                      OrcPartition part) {
  OrcMvpNeighbours found;
  found.a = OrcMvpFetchA<kMbaff>(context, current, list, part.x, part.y);
  found.b = OrcMvpFetchB<kMbaff>(context, current, list, part.x, part.y);
  found.c = OrcMvpFetchC<kMbaff>(context, current, list, part);
  if (found.c.refIdx == kOrcRefUnavailable) found.c = OrcMvpFetchD<kMbaff>(context, current, list, part.x, part.y);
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
[[gnu::always_inline]] inline OrcMv OrcMvpPredictPartition(const OrcMbContext& context, const OrcPartMotion& current,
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
inline void OrcMbSetupPSkipPart(const OrcMbContext& context, OrcPartMotion& motion) {
  motion.layout = kOrcLayout16x16;
  motion.SetPartition(0, kOrcWholeMb, 0, OrcMvPredPSkip<kMbaff>(context));
  motion.SetPartition(1, kOrcWholeMb, kOrcRefUnused, OrcMv{});
}

}  // namespace orcane
