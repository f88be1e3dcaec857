// Puts the motion of a macroblock type together from the window search's results.

#include "orcane/encoder/search/window_search.h"

namespace orcane {

// kNoCost where the search has dropped the partition in a list that the direction needs.
uint32_t OrcMeWindowSearch::TakePartition(OrcMeShape shape, int index, OrcPredDir direction,
                                          OrcPartMotion& motion) const {
  // Each shape has four slots in the arrays by partition, whether or not it fills them, so the
  // slot follows from shape and index alone.
  const int entry = 4 * shape + index;
  OrcMePartMotion own;
  for (int list = 0; list < 2; ++list) {
    if (!OrcUsesList(direction, list)) continue;
    // Nothing has been written to `motion` yet, so a refused partition leaves it as it was.
    if (!lists_[list].competes[entry]) return kNoCost;
    own.Set(list, 0, lists_[list].best[entry].mv);
  }
  own.OrcMbStorePartMotion(motion, OrcMePartition(shape, index));
  return direction == kOrcPredBi ? biCost_[entry] : lists_[direction == kOrcPredL1].best[entry].cost;
}

// Both lists must save a quarter against the better one. Direct motion is charged no bits, and wins a tie.
uint32_t OrcMeWindowSearch::OrcMeB8x8Decide(int quadrant, bool allowDirect, OrcMeModeMotion& result) const {
  const int entry = 4 * kShape8x8 + quadrant;
  const int list = lists_[1].best[entry].cost < lists_[0].best[entry].cost;
  const uint32_t listCost = lists_[list].best[entry].cost;
  // For a list cost of 1000 the pair must cost 749 or less: 4 * 749 = 2996 is below 3000, 4 * 750
  // is not. The products are 64-bit because four times a large cost would wrap in 32 bits.
  const bool bi = 4 * uint64_t{biCost_[entry]} < 3 * uint64_t{listCost};

  if (allowDirect && state_->direct) {
    if (const uint32_t sad = OrcMeDirectSad(*state_, quadrant); sad <= (bi ? biCost_[entry] : listCost)) {
      OrcMvpDirectPartition(*state_, quadrant, result);
      return sad;
    }
  }
  return TakePartition(kShape8x8, quadrant, bi ? kOrcPredBi : list ? kOrcPredL1 : kOrcPredL0, result.motion);
}

// The split is a shape name applied one level down, inside the quadrant. kShape16x16 therefore
// means unsplit, and the quadrant's 8x8 result of list 0 is taken instead.
uint32_t OrcMeWindowSearch::TakePQuadrant(int quadrant, OrcPartMotion& motion) const {
  const OrcMeShape shape = quadrants_[quadrant].split;
  if (shape == kShape16x16) return TakePartition(kShape8x8, quadrant, kOrcPredL0, motion);

  OrcMeSetSplit(motion, quadrant, shape);
  uint32_t cost = 0;
  for (int index = 0; index < kPartitionCount[shape]; ++index) {
    const OrcMePoint& best = quadrants_[quadrant].best[4 * shape + index];
    motion.SetPartition(0, OrcMeSubPartition(quadrant, shape, index), 0, best.mv);
    cost += best.cost;
  }
  return cost;
}

// Changes no state of the search, so several modes can be put together after one
// OrcMeWindowSearchMb. Splits show up in P quadrants only once OrcMeSubMbDecide has run, as
// RefineList resets them.
OrcMeModeMotion OrcMeWindowSearch::OrcMeWindowApplyCandidate(const OrcMeMode& mode) const {
  const OrcMeShape shape = OrcMeShapeOfLayout(mode.type.layout);
  OrcMeModeMotion result;
  result.motion.layout = mode.type.layout;
  uint32_t sum = 0;
  for (int index = 0; index < kPartitionCount[shape]; ++index) {
    uint32_t cost;
    if (shape != kShape8x8) {
      cost = result.partCosts[index] = TakePartition(shape, index, mode.type.predDir[index], result.motion);
    } else {
      cost = state_->slice->isB ? OrcMeB8x8Decide(index, mode.direct, result) : TakePQuadrant(index, result.motion);
    }
    // One unusable partition rules out the whole type. `result.cost` is set only after the loop,
    // so it keeps its initial value here, although earlier partitions may already be in the
    // motion.
    if (cost == kNoCost) return result;
    sum += cost;
  }
  result.cost = sum;
  return result;
}

}  // namespace orcane
