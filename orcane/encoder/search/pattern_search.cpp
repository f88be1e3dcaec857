/*
 * Carries one OrcMePartSearch from start candidates to a quarter-sample vector.
 * OrcMeFastEvalPredictors fills `stage` with the cheapest candidate and `best` with a full-sample
 * point. OrcMeHexagonSearch moves `best` and puts both costs on the modulated scale, so that
 * OrcMeSubpelRefine can start from the cheaper one. That step ends by measuring in SATD, in which
 * OrcMeQpelRefine compares. Each relies on what the one before left in the search, so they run in
 * this order.
 */
#include "orcane/encoder/search/pattern_search.h"

namespace orcane {
namespace {

constexpr int kCentre = -1;

// kHexagonPoints with its last point in front and its first behind: a move to point i uncovers entries i to i + 2.
constexpr std::array<OrcMv, 8> kHexagonRing = {kHexagonPoints[5], kHexagonPoints[0], kHexagonPoints[1],
                                               kHexagonPoints[2], kHexagonPoints[3], kHexagonPoints[4],
                                               kHexagonPoints[5], kHexagonPoints[0]};

constexpr std::array<OrcMv, 4> kQuarterPelDiamondPoints = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};

// Which point wins cannot be predicted, so its index rides in the low bits of the cost and no branch picks it.
constexpr int kIndexBits = 4;
// Orders by cost, then by index: cost 99 at index 15 gives 1599 and beats cost 100 at index 0,
// which gives 1600. The cost has to stay below 2^28 and the index below 16.
constexpr uint32_t Ranked(uint32_t cost, uint32_t index) { return (cost << kIndexBits) + index; }
constexpr uint32_t CostOf(uint32_t ranked) { return ranked >> kIndexBits; }
constexpr int IndexOf(uint32_t ranked) { return ranked & ((1 << kIndexBits) - 1); }

// Tries one vector whose distortion is known.
void OrcMeFastEvalModulated(OrcMePartSearch& search, OrcMv mv, uint32_t distortion) {
  const uint32_t cost = search.rules.modulation.Apply(distortion + search.vectorCost(mv), mv);
  if (cost < search.best.cost && search.rules.reach.Contains(mv)) search.best = {mv, cost};
}

// The rare case of MoveToCheapest, in which some points are out of reach.
[[gnu::noinline]] int MoveWithinReach(OrcMePartSearch& search, std::span<const uint32_t> sads, const OrcMv* points) {
  const OrcMv centre = search.best.mv;
  int winner = kCentre;
  for (size_t i = 0; i < sads.size(); ++i) {
    const OrcMv mv = centre + points[i];
    const uint32_t cost = sads[i] + search.vectorCost(mv);
    if (cost >= search.best.cost || !search.rules.reach.Contains(mv)) continue;
    search.best = {mv, cost};
    winner = static_cast<int>(i);
  }
  return winner;
}

// Moves `best` to the cheapest of the points around it and returns that point's index, or kCentre.
template <size_t Count>
[[gnu::always_inline]] inline int MoveToCheapest(OrcMePartSearch& search, const OrcMeCosts<Count>& sads,
                                                 const OrcMv* points) {
  const OrcMeVectorCost offsetCost = search.vectorCost.Around(search.best.mv);
  // The centre takes index 0 and point i takes i + 1, so a tie leaves the vector where it is.
  uint32_t cheapest = Ranked(search.best.cost, 0);
#pragma GCC unroll 8
  for (uint32_t i = 0; i < Count; ++i) cheapest = std::min(cheapest, Ranked(sads[i] + offsetCost(points[i]), i + 1));
  const int winner = IndexOf(cheapest) - 1;
  if (winner == kCentre) return kCentre;
  const OrcMv mv = search.best.mv + points[winner];
  // If the cheapest point is out of reach, a dearer one within it may still beat the centre, so
  // the points are gone through again.
  if (!search.rules.reach.Contains(mv)) return MoveWithinReach(search, sads, points);
  search.best = {mv, CostOf(cheapest)};
  return winner;
}

void WalkHexagon(OrcMePartSearch& search) {
  const OrcMeKernelCtx& kctx = search.kctx;
  int direction =
      MoveToCheapest(search, search.kernels.sad6(kctx, kctx.FullPel(search.best.mv)), kHexagonPoints.data());
  for (int step = 1; step < search.rules.hexIters && direction != kCentre; ++step) {
    const OrcMv centre = search.best.mv;
    const OrcMv* points = &kHexagonRing[direction];
    const OrcMeCosts<3> sads = search.kernels.sad3(
        kctx, {kctx.FullPel(centre + points[0]), kctx.FullPel(centre + points[1]), kctx.FullPel(centre + points[2])});
    const int winner = MoveToCheapest(search, sads, points);
    // The middle one of the three lies straight ahead, hence winner - 1 modulo 6, written as + 5
    // to stay positive: direction 0 and winner 0 give 5.
    direction = winner == kCentre ? kCentre : (direction + winner + 5) % 6;
  }
}

// False when no point of the diamond is better than its centre.
bool HalfPelStep(OrcMePartSearch& search) {
  const OrcMv centre = search.best.mv;
  const OrcMeCosts<4> sads = search.kernels.subpelSad(search.kctx, centre);
  // Modulation depends on the vector, which the ranked minimum does not allow for, so with it each
  // point is weighed by itself.
  if (!search.rules.modulation.active) return MoveToCheapest(search, sads, kHalfPelDiamondPoints.data()) != kCentre;
  for (size_t i = 0; i < sads.size(); ++i) OrcMeFastEvalModulated(search, centre + kHalfPelDiamondPoints[i], sads[i]);
  return search.best.mv != centre;
}

}  // namespace

// Needs at least one candidate and at most 16, as many as Ranked has indices for.
void OrcMeFastEvalPredictors(OrcMePartSearch& search, std::span<const OrcMv> candidates, uint32_t zeroSad,
                             uint32_t firstSad) {
  const OrcMeKernelCtx& kctx = search.kctx;
  uint32_t cheapest = Ranked(firstSad + search.vectorCost(candidates[0]), 0);
  for (uint32_t i = 1; i < candidates.size(); ++i) {
    const OrcMv mv = candidates[i];
    const uint32_t sad = mv.IsZero() ? zeroSad : search.kernels.sadQpel(kctx, mv);
    cheapest = std::min(cheapest, Ranked(sad + search.vectorCost(mv), i));
  }
  OrcMePoint best = search.stage = {candidates[IndexOf(cheapest)], CostOf(cheapest)};

  if (!IsFullPel(best.mv)) {
    // Rounds to the nearest full sample, halves upwards: 5 becomes 4, 6 becomes 8 and -6 becomes
    // -4. The result may be out of reach; then kNoCost stands and the zero vector takes over.
    best = {{(best.mv.x + 2) & ~3, (best.mv.y + 2) & ~3}, kNoCost};
    if (search.rules.reach.Contains(best.mv))
      best.cost =
          search.kernels.sad(kctx.source, {kctx.FullPel(best.mv), kctx.ref.stride}) + search.vectorCost(best.mv);
  }
  const uint32_t zeroCost = zeroSad + search.vectorCost(OrcMv{});
  search.best = zeroCost < best.cost ? OrcMePoint{OrcMv{}, zeroCost} : best;
}

void OrcMeHexagonSearch(OrcMePartSearch& search) {
  WalkHexagon(search);
  MoveToCheapest(search, search.kernels.sad8(search.kctx, search.kctx.FullPel(search.best.mv)), kSquarePoints.data());

  const OrcMePatternRules& rules = search.rules;
  // The walk compared plain costs. The sub-sample steps compare modulated ones, so both possible
  // starts are converted here.
  if (rules.modulation.active) {
    search.best.cost = rules.modulation.Apply(search.best.cost, search.best.mv);
    search.stage.cost = rules.modulation.Apply(search.stage.cost, search.stage.mv);
  }
  if (rules.region) {
    search.best.mv = rules.reach.Clamp(rules.region->Clamp(search.best.mv));
    if (rules.fullPelOnly || !rules.region->Contains(search.stage.mv)) search.stage.cost = kNoCost;
  }
}

void OrcMeSubpelRefine(OrcMePartSearch& search) {
  if (search.stage.cost < search.best.cost) search.best = search.stage;
  for (int step = 0; step < search.rules.hpelIters; ++step)
    if (!HalfPelStep(search)) break;

  const OrcMv mv = search.best.mv;
  // SAD and SATD are different scales, so the vector is measured anew even if no half-sample step
  // ran.
  search.best.cost =
      search.rules.modulation.Apply(search.kernels.satdQpel(search.kctx, mv) + search.vectorCost(mv), mv);
}

bool OrcMeQpelRefine(OrcMePartSearch& search) {
  OrcMv previous = search.best.mv;
  for (int step = 0; step < search.rules.qpelIters; ++step) {
    const OrcMv centre = search.best.mv;
    for (const OrcMv offset : kQuarterPelDiamondPoints) {
      const OrcMv mv = centre + offset;
      // The centre just left is known to be dearer: after a move from {0, 0} to {1, 0}, the offset
      // {-1, 0} is skipped and three points are measured.
      if (mv != previous) OrcMeFastEvalModulated(search, mv, search.kernels.satdQpel(search.kctx, mv));
    }
    if (search.best.mv == centre) return false;
    previous = centre;
  }
  return search.rules.qpelIters > 0;
}

}  // namespace orcane
