// From the fast search's results to a macroblock's motion: bi-prediction, the direction of each partition, and the
// last refinement of the shape that was chosen.

#include "orcane/encoder/search/fast_search_steps.h"

namespace orcane {
namespace {

// The length of the direction's code in a B slice, as mb_type of a whole macroblock or as sub_mb_type. Halves pay for
// their two directions together.
uint32_t DirectionBits(OrcMeShape shape, OrcPredDir direction) {
  return shape == kShape16x16 || shape == kShape8x8 ? OrcMdUeBits(direction) : 0;
}

// What the last partition of a B macroblock pays for an mb_type that DirectionBits has not covered.
uint32_t BMbTypeBits(const OrcMeFastSearch& fs, OrcMeShape shape) {
  if (shape == kShape16x16) return 0;
  return OrcMdUeBits(OrcMeBMbType(kShapeLayout[shape], fs.parts[shape][0].direction, fs.parts[shape][1].direction));
}

// What a decided partition adds to its shape's cost, given the cost of its prediction.
uint32_t PartitionCost(const OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, uint32_t singleListCost) {
  const OrcMeFastPart& part = fs.parts[shape][partIndex];
  const uint32_t lambda = fs.rules.lambda;
  if (!fs.slice->isB) return singleListCost + (shape == kShape8x8 ? lambda : 0);

  const uint32_t mbTypeCost = partIndex == kPartitionCount[shape] - 1 ? lambda * BMbTypeBits(fs, shape) : 0;
  uint32_t cost = singleListCost;
  if (part.direction == kOrcPredBi) cost = part.biCost;
  if (part.direction == kOrcPredDirect) cost = fs.direct[partIndex].cost;
  return cost + lambda * DirectionBits(shape, part.direction) + mbTypeCost;
}

[[gnu::flatten]] void StoreMotion(const OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, OrcPartMotion& motion) {
  const OrcMeFastPart& part = fs.parts[shape][partIndex];
  OrcMePartMotion own = part.direction == kOrcPredDirect ? fs.direct[partIndex].motion : OrcMePartMotion{};
  for (int list = 0; list < 2; ++list)
    if (part.Uses(list)) own.Set(list, part.bestRef[list], part.Best(list).mv);
  OrcMeWithPartition(shape, partIndex, [&](OrcPartition place) { own.OrcMbStorePartMotion(motion, place); });
}

void StoreAsNeighbour(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex) {
  if (partIndex + 1 < kPartitionCount[shape]) StoreMotion(fs, shape, partIndex, fs.motion);
}

// The lists are compared by their first references, whichever are then used. Returns the cost of the better list.
uint32_t ChooseDirection(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex) {
  OrcMeFastPart& part = fs.parts[shape][partIndex];
  const uint32_t lambda = fs.rules.lambda;
  const uint32_t listCost = std::min(part.results[0][0].cost, part.results[1][0].cost);
  part.direction = listCost == part.results[0][0].cost ? kOrcPredL0 : kOrcPredL1;

  // Bi-prediction wins a tie for the whole macroblock; for a half it must gain more than a bit.
  uint32_t best = listCost + lambda * DirectionBits(shape, part.direction);
  const uint32_t biCost = part.biCost + lambda * DirectionBits(shape, kOrcPredBi);
  const bool isHalf = shape == kShape16x8 || shape == kShape8x16;
  if (shape == kShape16x16 ? biCost <= best : biCost + (isHalf ? lambda : 0) < best) {
    best = biCost;
    part.direction = kOrcPredBi;
    part.bestRef = part.biRef;
  }
  if (shape == kShape8x8 && uint64_t{fs.direct[partIndex].cost} + lambda < best) part.direction = kOrcPredDirect;
  return listCost;
}

uint32_t BiPredCost(const OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, std::array<int, 2> refs) {
  const OrcPartition place = OrcMePartition(shape, partIndex);
  OrcMePartMotion motion;
  uint32_t motionCost = 0;
  for (int list = 0; list < 2; ++list) {
    const OrcMeFastResult& result = fs.parts[shape][partIndex].results[list][refs[list]];
    motion.Set(list, refs[list], result.mv);
    motionCost += fs.VectorCost(result) + OrcMeFastRefCost(fs, list, refs[list]);
  }
  alignas(16) uint8_t prediction[16 * kMbPixelsPitch];
  OrcMcBiPredBlock(fs.mb->Origin(), fs.slice->Job(place, motion), prediction);
  const uint32_t distortion =
      fs.kernels->shape[shape].satd(OrcMeSamplesOf(fs.mb->source.luma, place), MbBlock(prediction));
  return (((256 - fs.settings->biDiscount) * distortion) >> 8) + motionCost;
}

// Another quarter-sample diamond, against the plain source; true when it moved the vector.
bool RefineResult(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, int list) {
  OrcMeFastPart& part = fs.parts[shape][partIndex];
  OrcMeFastResult& result = part.Best(list);
  OrcMePartSearch search = OrcMeFastPartSetup(fs, {shape, partIndex, list, part.bestRef[list]}, false);
  search.best = {result.mv, fs.rules.modulation.Scale(result.cost, result.mv)};
  OrcMeQpelRefine(search);
  if (search.best.mv == result.mv) return false;
  result.mv = search.best.mv;
  result.cost = fs.rules.modulation.OrcMeFastNormaliseBest(search.best.cost, search.best.mv);
  return true;
}

// `moved` tells, per list, whether a vector of the macroblock has changed, and with it perhaps the later predictors.
void RefinePartition(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, std::array<bool, 2>& moved) {
  OrcMeFastPart& part = fs.parts[shape][partIndex];
  const bool predictorsChanged = moved[0] || moved[1];
  for (int list = 0; list < 2; ++list) {
    if (!part.Uses(list)) continue;
    if (predictorsChanged) OrcMeFastUpdatePredictor(fs, {shape, partIndex, list, part.bestRef[list]});
    const bool converged = fs.refCount[list] == 1 && !moved[list] && partIndex < fs.firstCut[shape][list];
    if (!converged && RefineResult(fs, shape, partIndex, list)) moved[list] = true;
  }
  if (part.direction == kOrcPredBi && (moved[0] || moved[1])) OrcMeFastBiPredSearch(fs, shape, partIndex, true);
}

}  // namespace

void OrcMeFastBiPredSearch(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, bool onlyBest) {
  OrcMeFastPart& part = fs.parts[shape][partIndex];
  part.biCost = kNotTried;
  const auto tryPair = [&](std::array<int, 2> refs) {
    if (const uint32_t cost = BiPredCost(fs, shape, partIndex, refs); cost < part.biCost) {
      part.biCost = cost;
      part.biRef = refs;
    }
  };
  if (onlyBest) return tryPair(part.bestRef);
  for (int forward = 0; forward < fs.refCount[0]; ++forward)
    for (int backward = 0; backward < fs.refCount[1]; ++backward) tryPair({forward, backward});
}

void OrcMeFastDecidePart(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex) {
  OrcMeFastPart& part = fs.parts[shape][partIndex];
  part.direction = kOrcPredL0;
  const uint32_t listCost = fs.slice->isB ? ChooseDirection(fs, shape, partIndex) : part.Best(0).cost;
  fs.shapeCost[shape] += PartitionCost(fs, shape, partIndex, listCost);
  StoreAsNeighbour(fs, shape, partIndex);
}

void OrcMeFastRefineChosen(OrcMeFastSearch& fs, OrcMeShape shape) {
  const bool refine = fs.rules.qpelIters > 0;
  std::array<bool, 2> moved{};
  fs.shapeCost[shape] = 0;
  for (int partIndex = 0; partIndex < kPartitionCount[shape]; ++partIndex) {
    const OrcMeFastPart& part = fs.parts[shape][partIndex];
    if (refine) RefinePartition(fs, shape, partIndex, moved);
    fs.shapeCost[shape] += PartitionCost(fs, shape, partIndex, part.Best(part.direction == kOrcPredL1).cost);
    if (refine) StoreAsNeighbour(fs, shape, partIndex);
  }
}

unsigned OrcMeFastCommitMode(const OrcMeFastSearch& fs, OrcMeShape shape, OrcPartMotion& motion) {
  unsigned directQuadrants = 0;
  motion.layout = kShapeLayout[shape];
  for (int partIndex = 0; partIndex < kPartitionCount[shape]; ++partIndex) {
    StoreMotion(fs, shape, partIndex, motion);
    if (fs.parts[shape][partIndex].direction == kOrcPredDirect) directQuadrants |= 1u << partIndex;
  }
  return directQuadrants;
}

}  // namespace orcane
