#include "orcane/encoder/decision/fast_inter.h"

#include <cstdlib>

#include "orcane/encoder/decision/fast_path.h"
#include "orcane/encoder/decision/fast_skip.h"
#include "orcane/encoder/decision/trial.h"

namespace orcane {
namespace {

using Kind = OrcMdFastInter::Kind;

constexpr OrcMdFastInter kSkipped{.kind = Kind::kSkip, .cost = 0, .predicted = true};
constexpr OrcMdFastInter kSearchBegun{.searchReady = true};

// Tries the shapes below 16x16 against the best so far, and returns the one that beats it, if any.
std::optional<OrcMeShape> SearchSmallShapes(OrcMbEncContext& ctx, uint32_t bestCost) {
  OrcMeFastSearch& fs = ctx.fastSearch;
  std::optional<OrcMeShape> best;
  const auto improves = [&](OrcMeShape shape) {
    OrcMeFastSearchShape(fs, shape);
    if (fs.shapeCost[shape] >= bestCost) return false;
    bestCost = fs.shapeCost[shape];
    best = shape;
    return true;
  };

  if (ctx.InterTools().quadrants) {
    if (fs.rules.modulation.no8x8) return best;
    if (!improves(kShape8x8) && (ctx.IsB() || OrcMeFastStop8x8(fs, bestCost))) return best;
  }
  if (ctx.InterTools().halves) {
    improves(kShape16x8);
    improves(kShape8x16);
  }
  return best;
}

OrcMdFastInter TakeShape(OrcMbEncContext& ctx, OrcMeShape shape) {
  OrcMeFastSearch& fs = ctx.fastSearch;
  OrcMeFastRefineChosen(fs, shape);
  return {Kind::kCoded, fs.shapeCost[shape], OrcMeFastCommitMode(fs, shape, ctx.inter.motion)};
}

// Leaves the motion of the skip in `ctx.inter`.
bool DeriveUsableSkip(OrcMbEncContext& ctx) {
  return OrcMvpDeriveMb(ctx, ctx.inter.motion) && OrcMdSkipInsideBand(ctx, ctx.inter.motion);
}

// A P skip is tested only when the search has arrived at nearly the same vector.
bool NearSearchResult(const OrcMbEncContext& ctx, OrcMv skip, int qp) {
  constexpr int kCoarseQp = 36;
  const OrcMv found = ctx.fastSearch.parts[kShape16x16][0].results[0][0].mv;
  const int tolerance = ctx.settings->frameThreads && qp > kCoarseQp ? 4 : 2;
  return std::abs(skip.x - found.x) + std::abs(skip.y - found.y) <= tolerance;
}

// The skip vector is coded as the predictor, which it equals unless a still neighbour has forced it to zero. The search
// goes on where that would leave the band.
OrcMdFastInter TakePredictor(OrcMbEncContext& ctx) {
  const OrcMeFastSearch& fs = ctx.fastSearch;
  const OrcMv predictor = fs.parts[kShape16x16][0].results[0][0].predictor;
  const bool predicted = predictor == ctx.inter.motion.mv[0][0];
  ctx.inter.motion.SetMv(0, kOrcWholeMb, predictor);
  if (!OrcMdSkipInsideBand(ctx, ctx.inter.motion)) return kSearchBegun;
  return {.kind = Kind::kCoded, .cost = fs.shapeCost[kShape16x16], .biasSkip = true, .predicted = predicted};
}

// The vector whose luma the search has left in the candidate's pixels, as the motion compensation would form it: not
// under explicit weights, which the search leaves out.
std::optional<OrcMv> SearchedLuma(const OrcMeFastSearch& fs) {
  if (!fs.skipPredValid[0] || fs.weighted) return std::nullopt;
  return fs.parts[kShape16x16][0].results[0][0].predictor;
}

OrcMdFastInter PSkipStage(OrcMbEncContext& ctx, int qp, int bias) {
  OrcMeFastSearch& fs = ctx.fastSearch;
  OrcMbCandidate& candidate = ctx.inter;
  OrcMeFastSearchSetup(fs, ctx.mb, kFastLambda[qp], candidate.pixels.luma);
  OrcMeFastSearchP16x16(fs);
  const std::optional<OrcMv> searched = SearchedLuma(fs);
  if (OrcMeFastIsLowDistortion(fs) && DeriveUsableSkip(ctx) && NearSearchResult(ctx, candidate.motion.mv[0][0], qp)) {
    if (searched != candidate.motion.mv[0][0]) OrcMdPredictInterLuma(ctx, candidate);
    const OrcMdSkipVerdict verdict = OrcMdFastSkipTest(ctx, candidate, qp, bias, false);
    if (verdict.possible) return kSkipped;
    if (verdict.biased) return TakePredictor(ctx);
    return {.searchReady = true, .lumaOf = candidate.motion.mv[0][0]};
  }
  return {.searchReady = true, .lumaOf = searched};
}

// In the ring of two rows.
size_t SkippedSourceIndex(const OrcMbEncContext& ctx, int address) { return address % (2 * ctx.search.mbWidth); }

// A B macroblock that is not searched still tells its neighbours how it moves. Few of them go on to ask how well, so
// that is measured only on demand, from a copy of the source.
void RecordSkipMotion(OrcMbEncContext& ctx) {
  const OrcMePartMotion motion = OrcMePartMotion::At(ctx.inter.motion, kOrcWholeMb);
  OrcMbFastMotion& record = ctx.search.fastMotion[ctx.mb.address];
  record.mv = motion.mv;
  record.ref = motion.refIdx;
  record.notSearched = true;
  std::ranges::copy(ctx.mb.source.luma, ctx.skippedSources[SkippedSourceIndex(ctx, ctx.mb.address)].luma);
}

// Offers the predicted direct motion to the search, quadrant by quadrant, and returns its cost as a whole.
uint32_t OrcMdFastRecordDirect(OrcMbEncContext& ctx) {
  uint32_t total = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const OrcPartition part = OrcQuadrant(quadrant);
    const uint32_t cost = ctx.kernels->shape[kShape8x8].satd(OrcMeSamplesOf(ctx.mb.source.luma, part),
                                                             MbBlock(OrcMeSamplesOf(ctx.inter.pixels.luma, part)));
    ctx.fastSearch.direct[quadrant] = {OrcMePartMotion::At(ctx.inter.motion, part), cost};
    total += cost;
  }
  return total;
}

OrcMdFastInter BSkipStage(OrcMbEncContext& ctx, int qp, int bias, bool testSkip) {
  const bool tryDirect = ctx.tools.b.direct;
  if (!(testSkip || tryDirect) || !OrcMvpDeriveMb(ctx, ctx.inter.motion)) return {};
  // A skip that leaves the band ends the stage, and takes a direct of the same motion with it.
  if (testSkip && !OrcMdSkipInsideBand(ctx, ctx.inter.motion)) return {};
  OrcMdPredictInter(ctx, ctx.inter);
  const OrcMdSkipVerdict verdict = testSkip ? OrcMdFastSkipTest(ctx, ctx.inter, qp, bias) : OrcMdSkipVerdict{};
  if (verdict.possible || verdict.biased) {
    RecordSkipMotion(ctx);
    if (verdict.possible || !tryDirect) return kSkipped;
    return {.kind = Kind::kDirect, .cost = 0, .biasSkip = true, .predicted = true};
  }
  if (!tryDirect) return {};
  return {.kind = Kind::kDirect, .cost = OrcMdFastRecordDirect(ctx), .predicted = true};
}

}  // namespace

uint32_t OrcMdFastDistortion(const OrcMbEncContext& ctx, int address, int list) {
  const OrcMbFastMotion& record = ctx.search.fastMotion[address];
  if (!record.notSearched) return record.dist[list];

  // Each list is measured by its own prediction, without weights, whether the other list takes part or not.
  const OrcPartMotion& motion = ctx.slice.picture->motion.Frame().data[address];
  const OrcPoint origin{kMbSize * (address % ctx.search.mbWidth), kMbSize * (address / ctx.search.mbWidth)};
  const uint8_t* source = ctx.skippedSources[SkippedSourceIndex(ctx, address)].luma;
  // For speed: one vector is priced straight from the planes, without forming the prediction the loop would form.
  if (motion.layout == kOrcLayout16x16) {
    const OrcMePartMotion own = OrcMePartMotion::At(motion, kOrcWholeMb);
    const OrcRefPlanes& reference = *ctx.search.references[list][own.refIdx[list]].mc.planes;
    const OrcMeCosts<4> quadrants = OrcMeSatdQpelQuadrants(reference, own.mv[list], origin, source);
    return quadrants[0] + quadrants[1] + quadrants[2] + quadrants[3];
  }
  OrcMbPixels prediction;
  for (const OrcPartition part : OrcPartShapeMap[motion.layout]) {
    const OrcMePartMotion own = OrcMePartMotion::At(motion, part);
    OrcMePartMotion alone;
    alone.Set(list, own.refIdx[list], own.mv[list]);
    std::array<OrcMcReference, 2> plain;
    OrcMcPartitionLuma(origin, ctx.search.UnweightedJob(part, alone, plain), prediction);
  }
  return OrcMeSatd16x16(*ctx.kernels, source, prediction.luma);
}

OrcMdFastInter OrcMdFastSkipStage(OrcMbEncContext& ctx, int qp, int bias, bool skipOnly) {
  const bool skipAllowed = ctx.InterTools().skip;
  if (skipOnly && skipAllowed && DeriveUsableSkip(ctx)) {
    OrcMdPredictInter(ctx, ctx.inter);
    return kSkipped;
  }
  const bool testSkip = skipAllowed && !skipOnly;
  if (ctx.IsB()) return BSkipStage(ctx, qp, bias, testSkip);
  return testSkip ? PSkipStage(ctx, qp, bias) : OrcMdFastInter{};
}

OrcMdFastInter OrcMdFastInterTrials(OrcMbEncContext& ctx, int qp, const OrcMdFastInter& seed) {
  OrcMeFastSearch& fs = ctx.fastSearch;
  const bool hasDirect = seed.kind == Kind::kDirect;
  if (seed.searchReady) {
    OrcMeFastSearchP16x16Refs(fs);
  } else {
    if (!hasDirect) fs.direct = {};
    OrcMeFastSearchSetup(fs, ctx.mb, kFastLambda[qp]);
    OrcMeFastSearchShape(fs, kShape16x16);
  }
  const uint32_t wholeCost = fs.shapeCost[kShape16x16];
  const std::optional<OrcMeShape> shape = SearchSmallShapes(ctx, std::min(wholeCost, seed.cost));
  if (!shape && hasDirect && seed.cost <= wholeCost) return seed;
  OrcMdFastInter taken = TakeShape(ctx, shape.value_or(kShape16x16));
  taken.lumaOf = seed.lumaOf;
  return taken;
}

}  // namespace orcane
