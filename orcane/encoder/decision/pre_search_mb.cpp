/*
 * Settles one macroblock's motion from the pre-search: the partitions are merged and refined,
 * weighed against the skip motion and possibly split, and the winner goes to the candidate as
 * motion, syntax and prediction. The result sits in the caller's map and is changed in place,
 * while the candidate doubles as the workspace of the skip comparison. The verdict therefore has
 * to travel with them, since it tells whether the motion left in the candidate stands or is
 * overwritten. The residual measure at the end is independent of this path.
 */
#include "orcane/encoder/decision/pre_search_mb.h"

#include <cstdlib>

#include "orcane/encoder/bitstream/bit_estimate.h"
#include "orcane/encoder/decision/trial.h"
#include "orcane/encoder/search/pre_search_partitions.h"

namespace orcane {
namespace {

enum class Verdict {
  kSearched,
  kSkip,
  kSkipMotion,  // With a residual: B_Direct_16x16, or in a P slice the skip vector written out.
};

// Predicts the candidate from the skip motion, where there is one, and returns its SAD.
std::optional<int32_t> OrcMePreSearchSkipCost(const OrcMbEncContext& ctx, OrcMbCandidate& skip) {
  // Without a skip motion nothing is predicted, so the pixels of `skip` then mean nothing.
  if (!OrcMvpDeriveMb(ctx, skip.motion)) return std::nullopt;
  OrcMdPredictInter(ctx, skip);
  return OrcMeSad16x16(*ctx.kernels, ctx.mb.source.luma, skip.pixels.luma);
}

class RdCheck {
 public:
  RdCheck(const OrcMbEncContext& ctx, const OrcMePreSearchMbParams& params) : ctx_(ctx), params_(params) {}

  // Leaves the skip motion in `skip`.
  Verdict OrcMePreSearchRdCheck(const OrcMbSearchResult& result, const OrcMeMvBits& vectors,
                                OrcMbCandidate& skip) const {
    constexpr int32_t kPoorSad = 1000;
    const std::optional<int32_t> sad = params_.checkSkip ? OrcMePreSearchSkipCost(ctx_, skip) : std::nullopt;
    if (!sad) return Verdict::kSearched;
    if (params_.alwaysSkipB && ctx_.IsB()) return Verdict::kSkip;
    // With a result cost of 800 and a vector cost of 100, a skip SAD of 1000 loses at once, while
    // 999 goes on to the estimates. With a cost of 400 the first test is the tighter one: 601
    // loses and 600 goes on.
    if (2 * *sad > 3 * result.cost || *sad >= std::max<int32_t>(kPoorSad, result.cost + vectors.cost))
      return Verdict::kSearched;

    // A candidate of its own, because `skip` must keep its motion and prediction for the caller.
    OrcMbCandidate searched;
    searched.motion = OrcMePreSearchMotion(result);
    OrcMdPredictInter(ctx_, searched);
    if (OrcMdCostLess(Estimate(searched, vectors.bits), Estimate(skip, 0))) return Verdict::kSearched;
    // The pattern comes from the estimate of the skip just made, so this test has to follow it.
    return skip.coded.luma.pattern == 0 ? Verdict::kSkip : Verdict::kSkipMotion;
  }

 private:
  OrcMdCost Estimate(OrcMbCandidate& predicted, uint32_t vectorBits) const {
    // The context's quantiser settings carry no QP, so they are completed with the one from the
    // parameters.
    const OrcQuantSettings quant = OrcMdQuant(ctx_, params_.qp);
    predicted.coded.mbClass = ctx_.IsB() ? OrcMbClass::kB : OrcMbClass::kP;
    return OrcBitsEstimateLuma({ctx_.mb.source, predicted.pixels, quant, params_.rdLambda}, predicted.coded,
                               vectorBits);
  }

  const OrcMbEncContext& ctx_;
  const OrcMePreSearchMbParams& params_;
};

OrcMeSearchRecord OrcMePreSearchCtxFromMb(const OrcMbEncContext& ctx, const OrcMePreSearchMbParams& params) {
  return {.slice = &ctx.search, .kernels = ctx.kernels, .mb = &ctx.mb, .lambda = params.lambda};
}

// Refines the partitions, weighs the result against the skip, and where the result holds, tries to split it. Leaves
// the skip motion in `skip`.
Verdict OrcMePreSearchRefineRd(const OrcMbEncContext& ctx, const OrcMePreSearchMbParams& params,
                               const OrcMeSearchRecord& state, OrcMbSearchResult& result, OrcMbCandidate& skip) {
  OrcMePreSearchRefineParts(state, result);
  // The vector bits are taken from the refined partitions, so the refinement has to come first.
  const Verdict verdict = RdCheck(ctx, params).OrcMePreSearchRdCheck(result, OrcMePreSearchMvBits(state, result), skip);
  if (verdict == Verdict::kSearched && params.split) OrcMePreSearchSplit(state, result);
  // The result is rewritten as one list 0 partition with the skip vector, so that the map and the
  // returned cost describe what is coded. For the other skip verdicts they keep the searched
  // partitions.
  if (verdict == Verdict::kSkipMotion && !ctx.IsB()) {
    OrcMbSearchResultInitL0(result);
    result.partitions[0].mv[0] = skip.motion.mv[0][0];
    OrcMePreSearchResultSad(state, result);
  }
  return verdict;
}

void OrcMePreSearchStoreMotion(const OrcMbEncContext& ctx, Verdict verdict, const OrcMbSearchResult& result,
                               OrcMbCandidate& candidate) {
  // The first two cases use the skip motion already in the candidate; the last replaces it.
  if (verdict == Verdict::kSkip) return OrcMdSkipSyntax(ctx, candidate);
  if (verdict == Verdict::kSkipMotion && ctx.IsB()) return OrcMdDirectSyntax(candidate);
  candidate.motion = OrcMePreSearchMotion(result);
  OrcMdInterSyntax(ctx, candidate, 0);
}

void OrcMePreSearchPredictResidual(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, OrcMbResidual* residual) {
  // Needed even after a skip comparison, since the candidate's pixels may still hold the
  // prediction of a skip that lost.
  OrcMdPredictInter(ctx, candidate);
  if (residual) OrcMcSubResidual(ctx.quant.simd, ctx.mb.source, candidate.pixels, *residual);
}

}  // namespace

int32_t OrcMePreSearchMb(const OrcMbEncContext& ctx, const OrcMePreSearchMbParams& params, OrcMbSearchMap& map,
                         OrcMbCandidate& candidate, OrcMbResidual* residual) {
  const OrcMeSearchRecord state = OrcMePreSearchCtxFromMb(ctx, params);
  OrcMbSearchResult& result = map.results[ctx.mb.address];
  // A valid map only saves the decision; its entry still passes through all the later steps and is
  // changed by them.
  if (!map.valid)
    result = OrcMePreSearchDecide(state, params, OrcMePreSearchCandidates(state, params, map, ctx.search.firstMb));
  OrcMePreSearchMergePartitions(state, result);
  const Verdict verdict = OrcMePreSearchRefineRd(ctx, params, state, result, candidate);
  OrcMePreSearchStoreMotion(ctx, verdict, result, candidate);
  OrcMePreSearchPredictResidual(ctx, candidate, residual);
  return result.cost;
}

std::array<uint32_t, 2> OrcMeResidualQuadrantMeasure(const OrcMbResidual& residual) {
  std::array<std::array<int, 4>, 2> sums{};
  for (int y = 0; y < kMbSize; ++y)
    for (int x = 0; x < kMbSize; ++x) sums[x & 1][OrcQuadrantAt(x / 4, y / 4)] += residual.luma[y * kMbPixelsPitch + x];
  const auto measure = [](const std::array<int, 4>& sum) {
    return static_cast<uint32_t>(std::abs(sum[0]) + std::abs(sum[1]) + std::abs(sum[2]) + std::abs(sum[3])) >> 4;
  };
  return {measure(sums[0]), measure(sums[1])};
}

}  // namespace orcane
