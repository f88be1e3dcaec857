// The drivers of the fast search: which references and lists of which partitions are searched, and in what order.

#include "orcane/encoder/search/fast_search_steps.h"

namespace orcane {
namespace {

constexpr OrcMeFastTarget kFirst16x16{kShape16x16, 0, 0, 0};

// In lambdas: the distortion from which a macroblock is not skipped, and what the second bi-prediction must gain.
constexpr uint32_t kLowDistortion = 300;
constexpr uint32_t kSecondPassMargin = 10;

OrcMeFastResult& ResultOf(OrcMeFastSearch& fs, const OrcMeFastTarget& target) {
  return fs.parts[target.shape][target.part].results[target.list][target.ref];
}

const OrcMcWeight& WeightOf(const OrcMeFastSearch& fs, int list, int ref) {
  return fs.slice->references[list][ref].searchWeight;
}

// With `hold` the first candidate, the predictor, is predicted there as it is priced: the first 16x16 search of a P
// macroblock leaves the luma of its predictor for the skip test and the motion compensation after it.
OrcMePartSearch SearchHalfPel(OrcMeFastSearch& fs, const OrcMeFastTarget& target, bool useWeighted,
                              uint8_t* hold = nullptr) {
  OrcMeFastUpdatePredictor(fs, target);
  OrcMePartSearch search = OrcMeFastPartSetup(fs, target, useWeighted);

  OrcMePartSads& zeroSads = fs.zeroSad[target.list];
  if (target.shape == kShape16x16) zeroSads = OrcMeSadPartsZeroMv(*fs.kernels, search.kctx);
  const uint32_t zeroSad = zeroSads[4 * target.shape + target.part];
  const OrcMeCandidates candidates = OrcMeFastPredictors(fs, target);
  const OrcMv first = candidates.Vectors()[0];
  uint32_t firstSad;
  if (first.IsZero()) {
    firstSad = zeroSad;
  } else if (hold && first == ResultOf(fs, target).predictor) {
    firstSad = fs.kernels->qpelPredSad16x16(search.kctx, first, hold);
    fs.skipPredValid[target.list] = true;
  } else {
    firstSad = search.kernels.sadQpel(search.kctx, first);
  }
  OrcMeFastEvalPredictors(search, candidates.Vectors(), zeroSad, firstSad);
  OrcMeHexagonSearch(search);
  OrcMeSubpelRefine(search);
  return search;
}

void SearchQuarterPel(OrcMeFastSearch& fs, const OrcMeFastTarget& target, OrcMePartSearch& search) {
  if (fs.rules.qpelIters == 0) return;
  uint8_t& firstCut = fs.firstCut[target.shape][target.list];
  if (OrcMeQpelRefine(search) && firstCut == OrcMeFastSearch::kNoCut) firstCut = static_cast<uint8_t>(target.part);
}

// The distortion was measured against the source divided by the weight; this multiplies it back.
void WeighDistortion(OrcMePartSearch& search, const OrcMcWeight& weight) {
  const uint32_t vectorCost = search.vectorCost(search.best.mv);
  const uint32_t distortion = search.best.cost - std::min(search.best.cost, vectorCost);
  search.best.cost = vectorCost + ((distortion * weight.weight + ((1u << weight.logWd) >> 1)) >> weight.logWd);
}

// Returns the cost as it is stored.
uint32_t StoreResult(OrcMeFastSearch& fs, const OrcMeFastTarget& target, const OrcMePoint& best, uint32_t refCost) {
  OrcMeFastResult& result = ResultOf(fs, target);
  result.mv = best.mv;
  result.cost = fs.rules.modulation.OrcMeFastNormaliseBest(best.cost, best.mv) + refCost;
  return result.cost;
}

uint32_t FinishSearch(OrcMeFastSearch& fs, const OrcMeFastTarget& target, OrcMePartSearch& search, uint32_t refCost) {
  SearchQuarterPel(fs, target, search);
  if (fs.weighted) WeighDistortion(search, WeightOf(fs, target.list, target.ref));
  return StoreResult(fs, target, search.best, refCost);
}

// Searches all references of one list; returns the cost of the best.
uint32_t SearchList(OrcMeFastSearch& fs, OrcMeShape shape, int part, int list) {
  uint32_t best = kNoCost;
  fs.parts[shape][part].bestRef[list] = 0;
  for (int ref = 0; ref < fs.refCount[list]; ++ref) {
    const OrcMeFastTarget target{shape, part, list, ref};
    OrcMePartSearch search = SearchHalfPel(fs, target, fs.weighted);
    if (const uint32_t cost = FinishSearch(fs, target, search, OrcMeFastRefCost(fs, list, ref)); cost < best) {
      best = cost;
      fs.parts[shape][part].bestRef[list] = ref;
    }
  }
  return best;
}

// In a cross-fade neither reference resembles the source, though their average does. Searching each against the source
// at its own brightness finds the vectors for that; they are kept only if the average then beats everything else.
void SearchCrossFade(OrcMeFastSearch& fs, OrcMeShape shape, int partIndex, uint32_t singleCost) {
  OrcMeFastPart& part = fs.parts[shape][partIndex];
  const OrcMeFastPart before = part;
  for (int list = 0; list < 2; ++list) {
    for (int ref = 0; ref < fs.refCount[list]; ++ref) {
      if (WeightOf(fs, list, ref).IsNeutral()) continue;
      const OrcMeFastTarget target{shape, partIndex, list, ref};
      OrcMePartSearch search = SearchHalfPel(fs, target, true);
      SearchQuarterPel(fs, target, search);
      StoreResult(fs, target, search.best, OrcMeFastRefCost(fs, list, ref));
    }
  }
  OrcMeFastBiPredSearch(fs, shape, partIndex, false);
  if (part.biCost + kSecondPassMargin * fs.rules.lambda >= std::min(singleCost, before.biCost)) {
    part = before;
    return;
  }
  part.Best(0).cost = kNotTried;
  part.Best(1).cost = kNotTried;
}

void SearchPartition(OrcMeFastSearch& fs, OrcMeShape shape, int part) {
  const uint32_t forwardCost = SearchList(fs, shape, part, 0);
  if (!fs.slice->isB) return;
  const uint32_t backwardCost = SearchList(fs, shape, part, 1);
  fs.parts[shape][part].biCost = kNotTried;
  if (fs.settings->excludedDirection != OrcExcludedDirection::kBi) OrcMeFastBiPredSearch(fs, shape, part, false);
  if (fs.implicitB) SearchCrossFade(fs, shape, part, std::min(forwardCost, backwardCost));
}

}  // namespace

void OrcMeFastSearchP16x16(OrcMeFastSearch& fs) {
  OrcMeFastPart& part = fs.parts[kShape16x16][0];
  part.bestRef[0] = 0;
  part.direction = kOrcPredL0;
  const OrcMePoint best = SearchHalfPel(fs, kFirst16x16, fs.weighted, fs.skipPred).best;
  fs.shapeCost[kShape16x16] = StoreResult(fs, kFirst16x16, best, 0);
  OrcMeFastStoreMbMotion(fs);
}

// The results of this shape carry no cost for their reference, and reference 0 competes without any.
void OrcMeFastSearchP16x16Refs(OrcMeFastSearch& fs) {
  OrcMeFastPart& part = fs.parts[kShape16x16][0];
  uint32_t& shapeCost = fs.shapeCost[kShape16x16];

  OrcMePartSearch resumed = OrcMeFastPartSetup(fs, kFirst16x16, fs.weighted);
  const OrcMeFastResult& first = part.results[0][0];
  resumed.best = {first.mv, fs.rules.modulation.Apply(first.cost, first.mv)};
  shapeCost = FinishSearch(fs, kFirst16x16, resumed, 0);
  OrcMeFastStoreMbMotion(fs);

  for (int ref = 1; ref < fs.refCount[0]; ++ref) {
    const OrcMeFastTarget target{kShape16x16, 0, 0, ref};
    OrcMePartSearch search = SearchHalfPel(fs, target, fs.weighted);
    if (const uint32_t cost = FinishSearch(fs, target, search, 0) + OrcMeFastRefCost(fs, 0, ref); cost < shapeCost) {
      shapeCost = cost;
      part.bestRef[0] = ref;
    }
  }
}

void OrcMeFastSearchShape(OrcMeFastSearch& fs, OrcMeShape shape) {
  fs.shapeCost[shape] = 0;
  for (int part = 0; part < kPartitionCount[shape]; ++part) {
    SearchPartition(fs, shape, part);
    OrcMeFastDecidePart(fs, shape, part);
  }
  if (shape == kShape16x16) OrcMeFastStoreMbMotion(fs);
}

bool OrcMeFastIsLowDistortion(const OrcMeFastSearch& fs) {
  const OrcMeFastResult& result = fs.parts[kShape16x16][0].results[0][0];
  return result.cost - fs.VectorCost(result) < kLowDistortion * fs.rules.lambda;
}

bool OrcMeFastStop8x8(const OrcMeFastSearch& fs, uint32_t bestCost) {
  const auto& blocks = fs.parts[kShape8x8];
  const uint32_t twoVectors = fs.VectorCost(blocks[1].results[0][0]) + fs.VectorCost(blocks[2].results[0][0]);
  return fs.shapeCost[kShape8x8] >= bestCost + twoVectors;
}

}  // namespace orcane
