/*
 * Scans a map row of SADs around each list's centre, adds the vector costs, and refines the best
 * point by squares of shrinking step. Init comes first, then OrcMeFullBuffersCreate for a slice
 * and StartMb for a macroblock, which empties the maps and cached results that the mode searches
 * after it share. Each partition's motion is stored as soon as it is found, because the predictors
 * of later partitions read it.
 */
#include "orcane/encoder/search/full_search.h"

#include <cstdlib>

#include "orcane/common/mv_prediction.h"
#include "orcane/encoder/search/direction_rules.h"

namespace orcane {
namespace {

// The choice among the vectors of map rows, for one partition in one reference.
class OrcMeMapScan {
 public:
  OrcMeMapScan(const OrcMeSearchRecord& state, OrcMv predictor, int refCode)
      : state_(state), predictor_(predictor), refCode_(refCode) {}

  // Of equal costs the earlier one stays, or with `preferShort` the one nearer to the predictor.
  void OrcMeMapBestMv(const uint16_t* sads, OrcMv centre, std::span<const OrcMv> offsets, bool preferShort) {
    for (size_t i = 0; i < offsets.size(); ++i) {
      // The vector cost can only add to the SAD, so a SAD above the best cost cannot win. An equal
      // one goes on, since it may still win the tie for the shorter vector.
      if (sads[i] > best.cost) continue;
      const OrcMv mv = centre + offsets[i];
      const uint32_t cost = sads[i] + state_.VectorCost(mv, predictor_, refCode_);
      const bool wins = cost < best.cost || (preferShort && cost == best.cost && Length(mv) < Length(best.mv));
      // Only a would-be winner is tested against the allowed range; a forbidden vector is dropped
      // without lowering the cost to beat.
      if (wins && state_.allowed.Contains(mv)) best = {mv, cost};
    }
  }

  OrcMePoint best;

 private:
  int Length(OrcMv mv) const { return std::abs(mv.x - predictor_.x) + std::abs(mv.y - predictor_.y); }

  const OrcMeSearchRecord& state_;
  OrcMv predictor_;
  int refCode_;
};

}  // namespace

OrcStatus OrcMeFullSearch::Init(int range, int step, bool useAnalysis, bool windowed) {
  step_ = step;
  useAnalysis_ = useAnalysis;
  // The unwindowed case creates no points and stores only the range, which OrcMeSearchCentres
  // still receives through `order_`.
  if (windowed) return OrcMeSearchOrderCreate(order_, range, step);
  order_.range = range;
  return OrcOk;
}

OrcStatus OrcMeFullSearch::OrcMeFullBuffersCreate(const OrcMeSlice& slice) {
  for (int list = 0; list < slice.ListCount(); ++list)
    for (int ref = 0; ref < slice.refCount[list]; ++ref)
      ORC_TRY(references_[list][ref].maps.OrcMeFullSlotInit(order_.points.size()));
  return OrcOk;
}

void OrcMeFullSearch::StartMb(const OrcMeSearchRecord& state, bool smallBlocks) {
  state_ = &state;
  centres_ = OrcMeSearchCentres(state, order_, useAnalysis_);
  OrcMeFullBuffersReset(state, smallBlocks);
}

void OrcMeFullSearch::OrcMeFullBuffersReset(const OrcMeSearchRecord& state, bool smallBlocks) {
  for (int list = 0; list < state.slice->ListCount(); ++list) {
    for (int ref = 0; ref < state.slice->refCount[list]; ++ref) {
      references_[list][ref].maps.Reset(state, state.Planes(list, ref), smallBlocks);
      references_[list][ref].resultCount = 0;
    }
  }
}

OrcMePoint OrcMeFullSearch::OrcMeSearchSlot(const Target& target) {
  OrcMeFullSlot& maps = references_[target.list][target.ref].maps;
  const OrcMeCentre& centre = centres_[target.list];
  const std::span<const OrcMv> window = order_.points.span().first(centre.points);
  const int row = OrcMeMapRow(target.part);

  // Every reference of a list is charged like its last.
  OrcMeMapScan scan(*state_, target.predictor, state_->slice->refCount[target.list]);
  // If no window point is allowed, or the window is empty, the refinement starts from the centre.
  scan.best.mv = centre.mv;
  scan.OrcMeMapBestMv(maps.WindowRow(row, centre.mv, window), centre.mv, window, true);
  if (state_->fullSampleOnly) return scan.best;

  // The step that visits the whole samples between a coarse window's points is repeated while it moves.
  for (int step = 2 * step_; step >= 1;) {
    const OrcMv from = scan.best.mv;
    if (step < kWholeSampleStep || state_->HasRoomForStep(from))
      scan.OrcMeMapBestMv(maps.SquareRow(row, from, step), from, OrcMeSquareOffsets(step), false);
    // Steps are in quarter samples. A 2-sample window starts at step 4, which repeats from each
    // new best until it stays put; steps 2 and 1 run once each. Only a strictly lower cost moves
    // the vector here, so the repeats end. Without room for the square the vector stays too, and
    // the step halves.
    if (step < kWholeSampleStep || scan.best.mv == from) step /= 2;
  }
  return scan.best;
}

// The centre and the reference charge hold for the whole macroblock, so row and predictor fix the
// result within a reference, and types that agree on both share one search. Once the cache is
// full, further results are returned without being kept.
OrcMePoint OrcMeFullSearch::OrcMeSearchSlotCached(const Target& target) {
  Reference& reference = references_[target.list][target.ref];
  const int row = OrcMeMapRow(target.part);
  for (const CachedResult& cached : std::span(reference.results).first(reference.resultCount))
    if (cached.row == row && cached.predictor == target.predictor) return cached.best;

  const OrcMePoint best = OrcMeSearchSlot(target);
  if (reference.resultCount < reference.results.size())
    reference.results[reference.resultCount++] = {row, target.predictor, best};
  return best;
}

uint32_t OrcMeFullSearch::OrcMeSearchPartition(OrcPartition part, OrcPredDir direction, OrcPartMotion& motion) {
  // The partitions of one quadrant must agree on their reference.
  const bool oneReference = useAnalysis_ || part.width == 1 || part.height == 1;
  OrcMePartMotion found;
  uint32_t cost = kNoCost;
  std::array<uint32_t, 2> vectorCosts{};
  for (int list = 0; list < 2; ++list) {
    if (!OrcUsesList(direction, list)) continue;
    const int refCount = state_->slice->refCount[list];
    const int first = centres_[list].ref;
    cost = kNoCost;
    for (int ref = first; ref < (oneReference ? first + 1 : refCount); ++ref) {
      const OrcMv predictor = OrcMvpPredictPartition(*state_->mb, motion, list, part, ref);
      const OrcMePoint best = OrcMeSearchSlotCached({part, list, ref, predictor});
      if (best.cost >= cost) continue;
      cost = best.cost;
      found.Set(list, ref, best.mv);
      vectorCosts[list] = state_->VectorCost(best.mv, predictor, refCount);
    }
  }
  found.OrcMbStorePartMotion(motion, part);
  // For bi-prediction `cost` holds only list 1's own result, so the pair is measured together: a
  // joint SAD of 700 with vector costs 40 and 60 gives 800.
  return direction == kOrcPredBi ? OrcMePartitionSad(*state_, part, found) + vectorCosts[0] + vectorCosts[1] : cost;
}

uint32_t OrcMeFullSearch::SearchSubType(int quadrant, OrcSubMbTypeInfo type, OrcMeModeMotion& result) {
  if (type.predDir == kOrcPredDirect) {
    OrcMvpDirectPartition(*state_, quadrant, result);
    return OrcMeDirectSad(*state_, quadrant);
  }
  const OrcMeShape shape = kSplitShape[type.split];
  OrcMeSetSplit(result.motion, quadrant, shape);
  uint32_t cost = 0;
  for (int index = 0; index < kPartitionCount[shape]; ++index)
    cost += OrcMeSearchPartition(OrcMeSubPartition(quadrant, shape, index), type.predDir, result.motion);
  return cost;
}

// The types that keep the quadrant whole come first. In a B slice their costs say which directions are worth a split.
void OrcMeFullSearch::ChooseSubType(int quadrant, const OrcMeMode& mode, OrcMeModeMotion& result) {
  constexpr uint32_t kMaxCostToSplit = 3200;
  const bool isB = state_->slice->isB;
  OrcMeDirectionCosts whole;
  const auto isWorthTrying = [&](OrcSubMbTypeInfo type) {
    if (type.predDir == kOrcPredDirect) return mode.direct && state_->direct;
    // Whole-block bi-prediction is also tried when only splits are wanted, because its cost helps
    // decide whether bi-predicted splits are promising.
    if (type.split == kOrcSplitNone) return type.predDir != kOrcPredBi || mode.bi || mode.subPartitions;
    return mode.subPartitions && (!isB || whole.IsPromising(type.predDir, kMaxCostToSplit));
  };

  // Each trial starts from this copy, so a losing type's motion does not reach the predictors of
  // the next. Its cost is the sum of the quadrants before: from 1000, types of 300 and 280 make
  // 1300 and 1280, and the second is kept. A tie keeps the earlier type.
  const OrcMeModeMotion before = result;
  result.cost = kNoCost;
  for (const OrcSubMbTypeInfo type : isB ? std::span<const OrcSubMbTypeInfo>(kOrcBSubMbTypes) : kOrcPSubMbTypes) {
    if (!isWorthTrying(type)) continue;
    OrcMeModeMotion trial = before;
    const uint32_t cost = SearchSubType(quadrant, type, trial);
    if (type.split == kOrcSplitNone) whole.cost[type.predDir] = cost;
    trial.cost += cost;
    if (trial.cost < result.cost) result = trial;
  }
}

// Quadrants are decided in turn and for good: each is chosen with the winners before it in place,
// and `result.cost` runs on through ChooseSubType. `partCosts` is filled here only for layouts
// without quadrants.
OrcMeModeMotion OrcMeFullSearch::OrcMeSearchMb(const OrcMeMode& mode) {
  OrcMeModeMotion result = {.cost = 0};
  result.motion.layout = mode.type.layout;
  if (OrcHasQuadrants(mode.type.layout)) {
    for (int quadrant = 0; quadrant < 4; ++quadrant) ChooseSubType(quadrant, mode, result);
    return result;
  }
  int index = 0;
  for (const OrcPartition part : OrcPartShapeMap[mode.type.layout]) {
    result.partCosts[index] = OrcMeSearchPartition(part, mode.type.predDir[index], result.motion);
    result.cost += result.partCosts[index++];
  }
  return result;
}

}  // namespace orcane
