/*
 * Finds the best vector and cost of each macroblock partition in the first reference of each list,
 * and marks which of them stay in the running. OrcMeWindowSearchMb stores the state and rules,
 * tightens them, resets the results and then runs the passes. Every vector goes through
 * OrcMeWindowUpdateBest, which offers it to all partitions in use, so refining one partition can
 * improve another. The passes share `lists_`: `best` carries the results from one to the next, and
 * `competes` tells refinement what to work on and the later assembly what it may use.
 */
#include "orcane/encoder/search/window_search.h"

#include "orcane/common/mv_prediction.h"

namespace orcane {
namespace {

// Integer scaling that truncates twice, first the factor to whole units and then the quotient. A
// factor of 1.5 becomes 1542 units, and a cost of 1000 becomes 1542000 / 1028 = 1500.
uint32_t Scaled(uint32_t cost, float factor) {
  constexpr uint32_t kUnit = 1028;
  return cost * static_cast<uint32_t>(factor * kUnit) / kUnit;
}

}  // namespace

OrcStatus OrcMeWindowSearch::OrcMeWindowSearchInit(int range, int step) {
  // The arrays are indexed by `isReference`. A range of 8 is wide and gives windows of 4 and 8 and
  // split windows of 0 and 2; a range of 4 gives 4 and 4, then 0 and 1.
  const bool wide = range > 4;
  step_ = step;
  ORC_TRY(OrcMeWindowBuild(mbWindow_[0], wide ? range / 2 : range, step));
  ORC_TRY(OrcMeWindowBuild(mbWindow_[1], range, step));
  ORC_TRY(OrcMeSearchOrderCreate(subWindow_[0], 0, 1));
  return OrcMeSearchOrderCreate(subWindow_[1], wide ? range / 4 : 1, 1);
}

// Needs `rules_` already set and may tighten it, so it has to run before anything that asks
// ShapeCount().
void OrcMeWindowSearch::TakeRestrictions() {
  constexpr float kExtraDiagonalPenalty = 0.05f;
  const OrcRcQpModState& modulation = *state_->slice->qpModulation;
  restrictions_ = {};
  if (modulation.active_) {
    restrictions_ = modulation;
    rules_.only16x16 |= modulation.mb16x16Only_ || !rules_.isReference;
    if (!rules_.isReference) restrictions_.diagonalFactor_ += kExtraDiagonalPenalty;
  }
  // Merged in last and outside the condition, so a state limited to whole samples is obeyed even
  // when the modulation is inactive.
  restrictions_.fullPelOnly_ |= state_->fullSampleOnly;
}

void OrcMeWindowSearch::StartList(int list) {
  OrcMeWindowSetRefine(list);
  OrcMvpCandidates(*state_->mb, list, ShapeCount(), lists_[list].predictors);
}

void OrcMeWindowSearch::OrcMeWindowSetRefine(int list) {
  lists_[list].competes.fill(!rules_.only16x16);
  // Slot 0 is the 16x16, which competes under every rule at this point; only pruning can take it
  // out.
  lists_[list].competes[0] = true;
}

void OrcMeWindowSearch::OrcMeWindowResetMb(int listCount) {
  for (int list = 0; list < listCount; ++list) {
    lists_[list].best = {};
    lists_[list].historyCount = 0;
  }
}

OrcMeWindowSearch::Candidate OrcMeWindowSearch::OrcMeWindowPenaliseDiagonal(OrcMv mv, OrcMeCosts<4>& quadrants) const {
  if (!restrictions_.penaliseDiagonal_ || !IsDiagonal(mv)) return Candidate::kTried;
  if (restrictions_.rejectDiagonal_) return Candidate::kRejected;
  // Only the SADs are scaled. The bits of the vector are added later, at their normal price.
  for (uint32_t& sad : quadrants) sad = Scaled(sad, restrictions_.diagonalFactor_);
  return Candidate::kTried;
}

// Offers a vector to all partitions.
void OrcMeWindowSearch::OrcMeWindowUpdateBest(int list, OrcMv mv) {
  if (!state_->allowed.Contains(mv)) return;
  const OrcMeMb& mb = *state_->mb;
  OrcMeCosts<4> quadrants = OrcMeQpelQuadSad(state_->Planes(list, 0), mv, mb.Origin(), mb.source.luma);
  if (OrcMeWindowPenaliseDiagonal(mv, quadrants) == Candidate::kRejected) return;

  const OrcMePartSads sads = OrcMePartSadsOf(quadrants);
  List& own = lists_[list];
  OrcMeForEachPartition(ShapeCount(), [&](OrcMeShape shape, int index) {
    const int entry = 4 * shape + index;
    // The cost is the SAD plus an unsigned vector cost, so a SAD that already reaches the best
    // cannot win and the bits need not be counted. Ties keep the earlier vector, which makes the
    // order of the points matter.
    if (sads[entry] >= own.best[entry].cost) return;
    const uint32_t cost = sads[entry] + state_->VectorCost(mv, own.predictors[entry]);
    if (cost < own.best[entry].cost) own.best[entry] = {mv, cost};
  });
}

void OrcMeWindowSearch::IntegerPass(int list, OrcMv centre, std::span<const OrcMv> offsets) {
  for (const OrcMv offset : offsets) OrcMeWindowUpdateBest(list, centre + offset);
}

// The worst shape goes if it costs a third more than the best.
void OrcMeWindowSearch::OrcMeWindowPruneShapes(int list) {
  List& own = lists_[list];
  const auto drop = [&](ptrdiff_t shape) { std::fill_n(&own.competes[4 * shape], 4, false); };
  if (rules_.only16x16) return;
  // This restriction replaces the comparison of costs: the 8x8 shape goes and all others stay,
  // however dear.
  if (restrictions_.no8x8_) return drop(kShape8x8);

  // The partitions of any shape cover the whole macroblock, so their summed costs can be compared
  // directly.
  std::array<uint32_t, kMbShapes> sums{};
  OrcMeForEachPartition(kMbShapes,
                        [&](OrcMeShape shape, int index) { sums[shape] += own.best[4 * shape + index].cost; });
  const auto best = std::ranges::min_element(sums);
  const auto worst = std::ranges::max_element(sums);
  // With a best of 900, a worst of 1200 stays (3600 against 3600) and 1201 goes. The 16x16 can be
  // dropped here too.
  if (3 * *worst > 4 * *best) drop(worst - sums.begin());
  if (!rules_.pruneHard) return;

  // Splits face the tighter margin when the 16x16 leads: with a best of 1000 they may cost 1020,
  // otherwise 1050. The loop starts after the 16x16, which this margin never removes.
  const uint32_t percent = best == sums.begin() ? 2 : 5;
  for (int shape = kShape16x8; shape < kMbShapes; ++shape)
    if (sums[shape] - *best > percent * *best / 100) drop(shape);
}

// The list that costs a partition more than twice as much as the other, unless that other is cheap.
std::optional<int> OrcMeWindowSearch::FarBehindList(int entry) const {
  constexpr uint32_t kCheap = 1024;
  const int worse = lists_[1].best[entry].cost >= lists_[0].best[entry].cost;
  const uint32_t better = lists_[1 - worse].best[entry].cost;
  // Costs of 1100 and 2201 put the second list far behind, 2200 does not, and a better cost of
  // 1024 or less never does.
  if (better > kCheap && 2 * better < lists_[worse].best[entry].cost) return worse;
  return std::nullopt;
}

void OrcMeWindowSearch::OrcMeWindowPruneLists() {
  OrcMeForEachPartition(ShapeCount(), [&](OrcMeShape shape, int index) {
    const int entry = 4 * shape + index;
    if (const std::optional<int> behind = FarBehindList(entry)) lists_[*behind].competes[entry] = false;
  });
}

void OrcMeWindowSearch::OrcMeWindowScaleCosts(int list, float factor) {
  OrcMeForEachPartition(ShapeCount(), [&](OrcMeShape shape, int index) {
    uint32_t& cost = lists_[list].best[4 * shape + index].cost;
    cost = Scaled(cost, factor);
  });
}

// A whole-sample square is repeated while it moves the vector.
void OrcMeWindowSearch::RefinePartition(int list, int entry, int step) {
  List& own = lists_[list];
  for (;;) {
    const OrcMv centre = own.best[entry].mv;
    // A sub-sample step starts only from a centre on the next coarser grid. A partition that took
    // a quarter-sample vector from another's refinement is left alone.
    if (step == kWholeSampleStep ? !state_->HasRoomForStep(centre) : !IsOnGrid(centre, 2 * step)) return;
    const Refined square = {centre, step};
    // An earlier square at this centre and step was offered to all partitions, so repeating it
    // would gain nothing. Once the history is full, squares are still tried but no longer
    // remembered.
    if (std::count(own.history.begin(), own.history.begin() + own.historyCount, square) == 0) {
      for (const OrcMv offset : OrcMeSquareOffsets(step)) OrcMeWindowUpdateBest(list, centre + offset);
      if (own.historyCount < own.history.size()) own.history[own.historyCount++] = square;
    }
    if (step < kWholeSampleStep || own.best[entry].mv == centre) return;
  }
}

void OrcMeWindowSearch::RefineList(int list) {
  List& own = lists_[list];
  const auto refine = [&](int step) {
    OrcMeForEachPartition(ShapeCount(), [&](OrcMeShape shape, int index) {
      if (own.competes[4 * shape + index]) RefinePartition(list, 4 * shape + index, step);
    });
  };

  // A window in steps of two samples leaves gaps between its points, which the whole-sample
  // squares fill.
  if (step_ > 1) refine(kWholeSampleStep);
  // The seeds must be taken before the scaling and the sub-sample steps, and before the early
  // return, or the splits of the previous macroblock would live on.
  for (int quadrant = 0; list == 0 && quadrant < 4; ++quadrant) {
    quadrants_[quadrant].seed = own.best[4 * kShape8x8 + quadrant];
    quadrants_[quadrant].split = kShape16x16;
  }
  if (restrictions_.fullPelOnly_) return;

  // Scaling the whole-sample costs shifts the balance against the fractional vectors that follow:
  // a factor above 1 makes them easier to accept.
  if (restrictions_.scaleFullPel_) OrcMeWindowScaleCosts(list, restrictions_.fullPelFactor_);
  refine(2);
  refine(1);
}

void OrcMeWindowSearch::OrcMeWindowBiCosts() {
  biCost_.fill(kNoCost);
  OrcMeForEachPartition(ShapeCount(), [&](OrcMeShape shape, int index) {
    const int entry = 4 * shape + index;
    if (const std::optional<int> behind = FarBehindList(entry)) {
      // Both flags are set afresh from the refined costs, so the better list is usable even if it
      // was pruned before.
      for (int list = 0; list < 2; ++list) lists_[list].competes[entry] = list != *behind;
      return;
    }
    const OrcMePartMotion both = {{0, 0}, {lists_[0].best[entry].mv, lists_[1].best[entry].mv}};
    // The plain average: each list's vector was found without the other's weight.
    biCost_[entry] = OrcMePartitionSad(*state_, OrcMePartition(shape, index), both, false);
    for (int list = 0; list < 2; ++list)
      biCost_[entry] += state_->VectorCost(both.mv[list], lists_[list].predictors[entry]);
  });
}

std::array<OrcMeCentre, 2> OrcMeWindowSearch::OrcMeWindowSearchStartMb() {
  const int listCount = state_->slice->ListCount();
  const std::array<OrcMeCentre, 2> centres = OrcMeSearchCentres(*state_, Window(), true);
  OrcMeWindowResetMb(listCount);
  for (int list = 0; list < listCount; ++list) StartList(list);
  return centres;
}

void OrcMeWindowSearch::OrcMeWindowSearchPartitions(const std::array<OrcMeCentre, 2>& centres) {
  const int listCount = state_->slice->ListCount();
  for (int list = 0; list < listCount; ++list) {
    // The centre also says how many of the window's points to try, so the two lists can differ in
    // effort.
    IntegerPass(list, centres[list].mv, Window().points.span().first(centres[list].points));
    OrcMeWindowPruneShapes(list);
  }
  if (state_->slice->isB) OrcMeWindowPruneLists();

  // A second loop, because comparing the lists needs the whole-sample results of both, and
  // refinement should skip what that comparison drops.
  for (int list = 0; list < listCount; ++list) {
    RefineList(list);
    if (!rules_.pruneHard) continue;
    // Hard pruning is repeated from a clean slate on the refined costs, so a shape dropped earlier
    // can return. This also clears the flags from OrcMeWindowPruneLists, and OrcMeWindowBiCosts
    // tests the lists again.
    OrcMeWindowSetRefine(list);
    OrcMeWindowPruneShapes(list);
  }
  if (state_->slice->isB) OrcMeWindowBiCosts();
}

void OrcMeWindowSearch::OrcMeWindowSearchMb(const OrcMeSearchRecord& state, const OrcMeWindowRules& rules) {
  state_ = &state;
  // A copy, since TakeRestrictions may switch `only16x16` on for this macroblock.
  rules_ = rules;
  TakeRestrictions();
  OrcMeWindowSearchPartitions(OrcMeWindowSearchStartMb());
}

}  // namespace orcane
