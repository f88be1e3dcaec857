/*
 * Prepares the search record for a macroblock and takes SADs through it: of one partition, of the
 * small blocks at one vector, or of a quadrant's direct motion. OrcMeSearchMbSetup must run before
 * these measures, since they read the macroblock and direct motion that it stores. Direct motion
 * is measured and copied by the same split.
 */
#include "orcane/encoder/search/search_mb.h"

#include "orcane/common/mv_prediction.h"
#include "orcane/encoder/lambda.h"

namespace orcane {
namespace {

OrcMeShape DirectShape(const OrcPartMotion& direct, int quadrant) {
  // Each quadrant's split takes two bits of the layout, so quadrant 2 reads bits 4 and 5. A layout
  // without quadrants leaves the quadrant whole.
  return OrcHasQuadrants(direct.layout) ? kSplitShape[direct.layout >> 2 * quadrant & 3] : kShape16x16;
}

}  // namespace

void OrcMvpCandidates(const OrcMeMb& mb, int list, int shapeCount, std::array<OrcMv, 16>& predictors) {
  OrcPartMotion assumed;
  OrcMeForEachPartition(shapeCount, [&](OrcMeShape shape, int index) {
    const OrcPartition part = OrcMePartition(shape, shape == kShape8x8 ? 0 : index);
    predictors[4 * shape + index] = OrcMvpPredictPartition(mb, assumed, list, part, 0);
    // Stored so that the second half of a 16x8 or 8x16 pair sees the first. Entries without a
    // partition, such as 1 to 3, stay unwritten.
    assumed.SetPartition(list, part, 0, predictors[4 * shape + index]);
  });
}

void OrcMeSearchMbSetup(OrcMeSearchRecord& state, const OrcMeMb& mb, double lambda, const OrcPartMotion* direct) {
  const std::optional<OrcMeBand>& band = state.slice->band;
  state.mb = &mb;
  state.lambda = OrcMeLambda(lambda);
  state.direct = direct;
  state.allowed = OrcMvRange::Around(state.mvLimit);
  state.fullSampleOnly = band && band->IsBorder(mb.mbY);
  if (!band) return;

  // The band's margin leaves room for the fraction that a refinement adds.
  const OrcMvRange rows = band->Vectors(mb.mbY, !state.fullSampleOnly);
  const OrcMv fraction(0, state.fullSampleOnly ? 0 : 3);
  // Both corners are clamped to the limit set above before the assignment replaces it, which gives
  // the overlap of the two ranges. With fractions, rows from -40 to 40 become -43 to 43 unless the
  // limit is tighter.
  state.allowed = {state.allowed.Clamp(rows.min - fraction), state.allowed.Clamp(rows.max + fraction)};
}

uint32_t OrcMePartitionSad(const OrcMeSearchRecord& state, OrcPartition part, const OrcMePartMotion& motion,
                           bool weighted) {
  // UnweightedJob points the job at these copies, so they must outlive the prediction.
  std::array<OrcMcReference, 2> plain;
  const OrcMcPartJob job = weighted ? state.slice->Job(part, motion) : state.slice->UnweightedJob(part, motion, plain);
  OrcMbPixels prediction;
  OrcMcBiPredBlock(state.mb->Origin(), job, prediction.luma);
  const OrcMeBlockShapeKernels& shape = state.kernels->shape[OrcMeShapeOf(4 * part.width, 4 * part.height)];
  return OrcMePredCost(shape, OrcMeSamplesOf(state.mb->source.luma, part), prediction.luma, {});
}

std::array<OrcMePartSads, 4> OrcMeSubPartitionSads(const OrcMeSearchRecord& state, const OrcRefPlanes& ref, OrcMv mv) {
  const OrcPlanePair pair = OrcMcPlanePair(ref, state.mb->Origin(), mv);
  OrcMbPixels average;
  // Only a vector that needs two planes averaged costs a prediction; otherwise the plane is read
  // in place.
  if (pair.Averaged()) state.kernels->shape[kShape16x16].predict(average.luma, pair);
  const auto blocks = state.kernels->sad4x4Blocks(
      state.mb->source.luma, pair.Averaged() ? MbBlock(average.luma) : Block<const uint8_t>{pair.first, pair.stride});

  // The 4x4 SADs come four to a quadrant, so quadrant 1 starts at entry 4.
  const auto quadrant = [&](int first) {
    return OrcMePartSadsOf({blocks[first], blocks[first + 1], blocks[first + 2], blocks[first + 3]});
  };
  return {quadrant(0), quadrant(4), quadrant(8), quadrant(12)};
}

uint32_t OrcMeDirectSad(const OrcMeSearchRecord& state, int quadrant) {
  const OrcMeShape shape = DirectShape(*state.direct, quadrant);
  uint32_t sad = 0;
  for (int index = 0; index < kPartitionCount[shape]; ++index) {
    const OrcPartition part = OrcMeSubPartition(quadrant, shape, index);
    sad += OrcMePartitionSad(state, part, OrcMePartMotion::At(*state.direct, part));
  }
  return sad;
}

void OrcMvpDirectPartition(const OrcMeSearchRecord& state, int quadrant, OrcMeModeMotion& result) {
  const OrcMeShape shape = DirectShape(*state.direct, quadrant);
  // Changes only this quadrant's two bits, so the others keep their splits.
  OrcMeSetSplit(result.motion, quadrant, shape);
  result.directQuadrants |= 1 << quadrant;
  for (int index = 0; index < kPartitionCount[shape]; ++index) {
    const OrcPartition part = OrcMeSubPartition(quadrant, shape, index);
    OrcMePartMotion::At(*state.direct, part).OrcMbStorePartMotion(result.motion, part);
  }
}

}  // namespace orcane
