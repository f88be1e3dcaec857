/*
 * Changes in place how a macroblock's pre-search result is divided. OrcMePreSearchSplit tries to
 * divide a whole one, OrcMePreSearchRefineParts shifts the vectors of each part by fractions of a
 * sample, and OrcMePreSearchMergePartitions joins parts whose own vectors do not pay for their
 * bits. Splitting and refining charge a part with two lists the mean of both SADs. Merging judges
 * by the SAD of the combined prediction plus the cost of the vector bits, so it measures anew
 * before it compares.
 */
#include "orcane/encoder/search/pre_search_partitions.h"

#include "orcane/common/mv_prediction.h"

namespace orcane {
namespace {

// A result of one shape whose partitions take the motion of the given ones of `from`.
OrcMbSearchResult Merged(const OrcMeSearchRecord& state, const OrcMbSearchResult& from, OrcMeShape shape,
                         std::array<int, 2> sources) {
  // `sources` has two entries, so the shape may have at most two parts; 16x16 reads just the
  // first.
  OrcMbSearchResult merged = from;
  OrcMbSearchResultInitShape(shape, merged);
  for (int index = 0; index < merged.partitionCount; ++index)
    OrcMeSetMotion(merged.partitions[index], OrcMeMotionOf(from.partitions[sources[index]]));
  OrcMePreSearchResultSad(state, merged);
  return merged;
}

void SumCosts(OrcMbSearchResult& result) {
  result.cost = 0;
  for (const OrcMbSearchPartition& partition : result.Partitions()) result.cost += partition.cost;
}

// The lists of a bi-predicted partition are refined each on its own, and it costs the mean of the two.
void OrcMePreSearchRefinePartition(const OrcMeSearchRecord& state, int distance, OrcMbSearchPartition& partition) {
  const OrcMePartMotion motion = OrcMeMotionOf(partition);
  const bool bi = motion.Direction() == kOrcPredBi;
  int32_t sum = 0;
  for (int list = 0; list < 2; ++list) {
    if (!motion.Uses(list)) continue;
    const auto sadAt = [&](OrcMv mv) {
      return static_cast<int32_t>(
          OrcMePartitionSad(state, OrcMePlaceOf(partition), OrcMeOneList(list, motion.refIdx[list], mv)));
    };
    // With two lists the partition's cost is a mean, which is no bar for either, so each list
    // measures its own start.
    int32_t best = bi ? sadAt(motion.mv[list]) : partition.cost;
    for (const OrcMv offset : OrcMeSquareOffsets(distance)) {
      const int32_t sad = sadAt(motion.mv[list] + offset);
      if (sad < best) partition.mv[list] = motion.mv[list] + offset;
      best = std::min(best, sad);
    }
    sum += best;
  }
  partition.cost = bi ? sum / 2 : sum;
}

// Indexed like OrcMePartSads.
using BestPerPartition = std::array<OrcMePreSearchSeed, 16>;

BestPerPartition OrcMePreSearchBestPerShape(const OrcMeSearchRecord& state, const OrcRefPlanes& ref, OrcMv centre,
                                            std::span<const OrcMv> offsets) {
  BestPerPartition best;
  for (const OrcMv offset : offsets) {
    const OrcMv mv = centre + offset;
    // One measurement per vector fills the entries of 16x16, 16x8, 8x16 and 8x8 alike.
    const OrcMePartSads sads = OrcMePartSadsOf(OrcMeQpelQuadSad(ref, mv, state.mb->Origin(), state.mb->source.luma));
    for (size_t entry = 0; entry < sads.size(); ++entry)
      if (const auto sad = static_cast<int32_t>(sads[entry]); sad < best[entry].sad) best[entry] = {mv, sad};
  }
  return best;
}

// Of two lists a partition keeps both unless one is clearly better.
void TakeLists(OrcMePartMotion motion, const std::array<OrcMePreSearchSeed, 2>& best, OrcMbSearchPartition& partition) {
  for (int list = 0; list < 2; ++list) {
    motion.mv[list] = best[list].mv;
    // Once list 0 is dropped the motion has a single list, so list 1 cannot be dropped too. SADs
    // of 1000 and 1201 drop list 1; 1000 and 1200 keep both.
    if (motion.Direction() == kOrcPredBi && best[list].sad > OrcMeWithMargin(best[1 - list].sad))
      motion.Set(list, kOrcRefUnused, OrcMv{});
  }
  OrcMeSetMotion(partition, motion);
  partition.cost = motion.Direction() == kOrcPredBi ? (best[0].sad + best[1].sad + 1) / 2 : best[motion.Uses(1)].sad;
}

// False, with the result unchanged, when the macroblock is best left whole.
bool OrcMePreSearchSplitSearch(const OrcMeSearchRecord& state, int distance, OrcMbSearchResult& result) {
  constexpr int32_t kPoorCost = 1000;
  const OrcMePartMotion motion = OrcMeMotionOf(result.partitions[0]);
  // Distances are in quarter samples. At distance 4 a cost of 1000 or more widens the square to
  // two rings, offsets -8 to 8 in steps of 4: the 25 points that the array can hold.
  const int rings = distance > 2 && result.partitions[0].cost >= kPoorCost ? 2 : 1;
  std::array<OrcMv, 25> points;
  const std::span<const OrcMv> offsets(points.data(), OrcMeWindowFillSquare(points.data(), rings * distance, distance));
  std::array<BestPerPartition, 2> best;
  for (int list = 0; list < 2; ++list) {
    if (motion.Uses(list))
      best[list] = OrcMePreSearchBestPerShape(state, state.Planes(list, motion.refIdx[list]), motion.mv[list], offsets);
  }

  const auto resultOf = [&](OrcMeShape shape) {
    OrcMbSearchResult split = result;
    OrcMbSearchResultInitShape(shape, split);
    for (int index = 0; index < split.partitionCount; ++index)
      TakeLists(motion, {best[0][4 * shape + index], best[1][4 * shape + index]}, split.partitions[index]);
    SumCosts(split);
    return split;
  };
  OrcMbSearchResult chosen = resultOf(kShape16x8);
  if (const OrcMbSearchResult other = resultOf(kShape8x16); other.cost < chosen.cost) chosen = other;
  // Two parts must save about a tenth: at 1000 they lose to a whole below 1100. 8x8 comes last and
  // meets the survivor with a wider margin: at 700 it needs one above 910.
  if (const OrcMbSearchResult whole = resultOf(kShape16x16); whole.cost < 11 * chosen.cost / 10) chosen = whole;
  if (const OrcMbSearchResult four = resultOf(kShape8x8); 13 * four.cost / 10 < chosen.cost) chosen = four;
  if (chosen.partitionCount > 1) result = chosen;
  return chosen.partitionCount > 1;
}

}  // namespace

OrcPartMotion OrcMePreSearchMotion(const OrcMbSearchResult& result) {
  OrcPartMotion motion;
  motion.layout = kShapeLayout[result.partitions[0].shape];
  for (const OrcMbSearchPartition& partition : result.Partitions())
    OrcMeMotionOf(partition).OrcMbStorePartMotion(motion, OrcMePlaceOf(partition));
  return motion;
}

OrcMeMvBits OrcMePreSearchMvBitsPart(const OrcMeSearchRecord& state, const OrcPartMotion& motion, OrcPartition part) {
  constexpr uint32_t kUnitLambda = 1 << 16;
  const OrcMePartMotion own = OrcMePartMotion::At(motion, part);
  uint32_t bits = 0;
  for (int list = 0; list < 2; ++list) {
    if (!own.Uses(list)) continue;
    // Parts can be neighbours of each other in the prediction, so `motion` has to hold the whole
    // macroblock and not just this part.
    const OrcMv mvd = own.mv[list] - OrcMvpPredictPartition(*state.mb, motion, list, part, own.refIdx[list]);
    bits += OrcMeMvdCost(kUnitLambda, mvd.x, mvd.y, own.refIdx[list] + 1);
  }
  // Lambda is 16.16: ten bits at 4.0, stored as 262144, cost 40.
  return {bits, bits * state.lambda >> 16};
}

OrcMeMvBits OrcMePreSearchMvBits(const OrcMeSearchRecord& state, const OrcMbSearchResult& result) {
  const OrcPartMotion motion = OrcMePreSearchMotion(result);
  OrcMeMvBits total;
  for (const OrcPartition part : OrcPartShapeMap[motion.layout]) {
    const OrcMeMvBits own = OrcMePreSearchMvBitsPart(state, motion, part);
    total.bits += own.bits;
    total.cost += own.cost;
  }
  return total;
}

void OrcMePreSearchMergePartitions(const OrcMeSearchRecord& state, OrcMbSearchResult& result) {
  if (result.partitionCount == 1) return;
  // Parts that move alike predict the same as one whole, so no costs have to be compared.
  if (OrcMbSearchResultUniform(result)) {
    result = Merged(state, result, kShape16x16, {0});
    return;
  }

  // The costs may still be means of two lists, while Merged gives SADs of the combined prediction.
  OrcMePreSearchResultSad(state, result);
  // Offers are built from this copy, because `result` is overwritten by each winner.
  const OrcMbSearchResult original = result;
  uint32_t bestCost = result.cost + OrcMePreSearchMvBits(state, result).cost;
  const auto offer = [&](OrcMeShape shape, std::array<int, 2> sources) {
    const OrcMbSearchResult merged = Merged(state, original, shape, sources);
    const uint32_t cost = merged.cost + OrcMePreSearchMvBits(state, merged).cost;
    if (cost < bestCost) result = merged;
    bestCost = std::min(bestCost, cost);
  };
  // Four parts give twelve offers: four as 16x8, four as 8x16 and, below, four as a whole. Two
  // parts give two, both whole.
  if (original.partitionCount == 4) {
    for (const int top : {0, 1})
      for (const int bottom : {2, 3}) offer(kShape16x8, {top, bottom});
    for (const int left : {0, 2})
      for (const int right : {1, 3}) offer(kShape8x16, {left, right});
  }
  for (int index = 0; index < original.partitionCount; ++index) offer(kShape16x16, {index});
}

// Half a sample comes first, then a quarter around the vector that the first round left.
void OrcMePreSearchRefineParts(const OrcMeSearchRecord& state, OrcMbSearchResult& result) {
  for (OrcMbSearchPartition& partition : result.Partitions())
    for (const int distance : {2, 1}) OrcMePreSearchRefinePartition(state, distance, partition);
  SumCosts(result);
}

void OrcMePreSearchSplit(const OrcMeSearchRecord& state, OrcMbSearchResult& result) {
  if (result.partitionCount != 1) return;
  // The finer square is tried only if the coarser one left the macroblock whole.
  const bool split = OrcMePreSearchSplitSearch(state, 4, result) || OrcMePreSearchSplitSearch(state, 2, result);
  // The parts may have settled on one motion, and then the division is undone.
  if (split && OrcMbSearchResultUniform(result)) result = Merged(state, result, kShape16x16, {0});
}

}  // namespace orcane
