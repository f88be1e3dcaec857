// The window search below 8x8. Sixteen 4x4 SADs price a vector for every split of every quadrant; its bits are counted
// from the quadrant's 8x8 vector.

#include "orcane/encoder/search/window_search.h"

namespace orcane {
namespace {

// Shape names one level down: inside a quadrant, kShape8x8 stands for four 4x4 blocks.
constexpr OrcMeShape kSplits[] = {kShape16x8, kShape8x16, kShape8x8};

}  // namespace

void OrcMeWindowSearch::OrcMeSubMbUpdate(int quadrant, OrcMeShape shape, OrcMv mv, const OrcMePartSads& sads) {
  // The reference is list 0's final 8x8 vector, after refinement, while the search itself is
  // centred on the earlier seed. Each partition pays for its own vector, so a split in four pays
  // four times.
  const uint32_t vectorCost = state_->VectorCost(mv, lists_[0].best[4 * kShape8x8 + quadrant].mv);
  for (int entry = 4 * shape; entry < 4 * shape + kPartitionCount[shape]; ++entry) {
    OrcMePoint& best = quadrants_[quadrant].best[entry];
    if (sads[entry] + vectorCost < best.cost) best = {mv, sads[entry] + vectorCost};
  }
}

void OrcMeWindowSearch::OrcMeSubMbSearch() {
  constexpr int kSameCentre = 8;  // Quarter samples.
  // Four places are enough, as each quadrant adds at most one centre.
  std::array<OrcMv, 4> searched;
  auto searchedEnd = searched.begin();
  for (Quadrant& quadrant : quadrants_) quadrant.best = {};

  for (const Quadrant& around : quadrants_) {
    const OrcMv centre = around.seed.mv;
    // Each vector tried is priced for all four quadrants, so a quadrant whose seed lies close to a
    // searched centre has already been served by that pass.
    if (std::any_of(searched.begin(), searchedEnd, [&](OrcMv mv) { return AreWithin(mv, centre, kSameCentre); }))
      continue;
    *searchedEnd++ = centre;
    for (const OrcMv offset : subWindow_[rules_.isReference].points) {
      const OrcMv mv = centre + offset;
      if (!state_->allowed.Contains(mv)) continue;
      const std::array<OrcMePartSads, 4> sads = OrcMeSubPartitionSads(*state_, state_->Planes(0, 0), mv);
      for (int quadrant = 0; quadrant < 4; ++quadrant)
        for (const OrcMeShape shape : kSplits) OrcMeSubMbUpdate(quadrant, shape, mv, sads[quadrant]);
    }
  }
}

void OrcMeWindowSearch::OrcMeSubMbRefine(int quadrant) {
  const OrcMeShape shape = quadrants_[quadrant].split;
  for (const int step : {2, 1}) {
    for (int index = 0; index < kPartitionCount[shape]; ++index) {
      // The centre is read once per partition and step, so the square does not follow a better
      // vector found on the way. Every vector is offered to all partitions of the split, though,
      // and a later one may start from it.
      const OrcMv centre = quadrants_[quadrant].best[4 * shape + index].mv;
      if (!IsOnGrid(centre, 2 * step)) continue;
      for (const OrcMv offset : OrcMeSquareOffsets(step)) {
        const OrcMv mv = centre + offset;
        if (state_->allowed.Contains(mv))
          OrcMeSubMbUpdate(quadrant, shape, mv, OrcMeSubPartitionSads(*state_, state_->Planes(0, 0), mv)[quadrant]);
      }
    }
  }
}

// Runs after OrcMeWindowSearchMb, which supplies the seeds and resets the splits.
void OrcMeWindowSearch::OrcMeSubMbDecide() {
  if (state_->slice->isB) return;
  OrcMeSubMbSearch();
  for (int index = 0; index < 4; ++index) {
    Quadrant& quadrant = quadrants_[index];
    const auto partsOf = [&](OrcMeShape shape) { return std::span(&quadrant.best[4 * shape], kPartitionCount[shape]); };
    // The seed's cost dates from before the sub-sample steps, which the splits have not had yet
    // either. With a seed of 900 and split sums of 880, 880 and 850, the first and the third are
    // taken in turn and the third stays; a tie changes nothing.
    uint32_t bestCost = quadrant.seed.cost;
    for (const OrcMeShape shape : kSplits) {
      uint32_t cost = 0;
      for (const OrcMePoint& part : partsOf(shape)) cost += part.cost;
      if (cost >= bestCost) continue;
      bestCost = cost;
      quadrant.split = shape;
    }
    if (quadrant.split == kShape16x16) continue;

    // A quantiser's restriction to whole samples leaves the splits alone, but a band's does not: at its border the
    // filter taps of a fraction would reach across.
    if (!state_->fullSampleOnly) OrcMeSubMbRefine(index);
    const std::span<OrcMePoint> parts = partsOf(quadrant.split);
    // Parts that all ended on one vector describe an unsplit quadrant, so it goes back to whole
    // and TakePQuadrant uses the 8x8 result.
    if (std::ranges::all_of(parts, [&](const OrcMePoint& part) { return part.mv == parts[0].mv; }))
      quadrant.split = kShape16x16;
  }
}

}  // namespace orcane
