#include <cmath>

#include "orcane/encoder/decision/rd_shortlist.h"
#include "orcane/encoder/decision/rd_trials.h"

namespace orcane {
namespace {

// From the prediction in `rd.skip`.
OrcMdResult DirectTrial(OrcMbEncContext& ctx, int index) {
  OrcMdRdState& rd = *ctx.rd;
  rd.direct.motion = rd.skip.motion;
  rd.direct.pixels = rd.skip.pixels;
  OrcMdDirectSyntax(rd.direct);
  OrcMdReconInter(ctx, rd.direct, rd.qp, rd.lists.b.modes[index].transform8x8);
  return {index, &rd.direct, OrcMdMeasure(ctx, rd.direct)};
}

// The search of the slice's candidates, and the trial encodings of the best of them.
class InterTrials {
 public:
  InterTrials(OrcMbEncContext& ctx, const OrcMdResult& seed)
      : ctx_(ctx), rd_(*ctx.rd), list_(OrcMdInterList(ctx)), ranking_{seed} {}

  OrcMdResult Run() {
    rd_.search.StartMb(ctx_.mb, rd_.lambda, ctx_.IsB() && rd_.hasSkipMotion ? &rd_.skip.motion : nullptr);
    const OrcMdTopList top = SearchAll();
    for (int index = list_.firstRegular; index < list_.count; ++index)
      if (top.Has(index)) Encode(index);

    if (DefersSplits() && (ranking_.best.index == list_.only8x8 || ranking_.second.index == list_.only8x8)) {
      rd_.search.OrcMeWindowSearchSubPrepare();
      if (Search(list_.quadrants)) Encode(list_.quadrants);
    }
    return ranking_.best;
  }

 private:
  // Quadrants are split only once they have done well whole.
  bool DefersSplits() const { return list_.only8x8 != kNoCandidate; }
  bool AllowsBi() const { return ctx_.settings->excludedDirection != OrcExcludedDirection::kBi; }
  const OrcMbTypeInfo& TypeOf(int index) const {
    return (ctx_.IsB() ? kOrcBMbTypes : kOrcPMbTypes)[list_.modes[index].type];
  }

  bool KeepsLevelLimit(const OrcPartMotion& motion) const {
    const OrcSps& sps = *ctx_.slice.sps;
    const uint32_t limit = ctx_.settings->maxSubMbRectSize;
    const bool limited = (sps.profile_idc == kProfileBaseline || sps.profile_idc == kProfileExtended) &&
                         sps.level_idc > 0 && sps.level_idc <= 30 && limit != 0;
    return !limited || OrcMdCheckSubMbRect(motion, limit);
  }

  // Whether there is usable motion for the candidate.
  bool Search(int index) {
    // Without the inference a direct quadrant counts as split, which rules out the 8x8 transform (H.264 7.3.5).
    const OrcMeMode mode = {.type = TypeOf(index),
                            .subPartitions = ctx_.InterTools().subPartitions && index != list_.only8x8,
                            .direct = !list_.modes[index].transform8x8 || ctx_.slice.sps->direct_8x8_inference_flag,
                            .bi = AllowsBi()};
    rd_.searched[index] = rd_.search.Search(mode);
    return rd_.searched[index].cost != kNoCost && KeepsLevelLimit(rd_.searched[index].motion);
  }

  OrcMdTopList SearchAll() {
    const bool isReference = ctx_.slice.picture->isReference;
    const int size = ctx_.settings->topListSize;
    OrcMdTopList top(!isReference && size >= 2 ? size - 1 : size);
    OrcMdDirectionPruning pruning(AllowsBi());
    const bool prunes = ctx_.IsB() && !ctx_.slice.pps->entropy_coding_mode_flag;

    for (int index = list_.firstRegular; index < list_.count; ++index) {
      const OrcMbTypeInfo& type = TypeOf(index);
      const bool pruned = prunes && !OrcHasQuadrants(type.layout);
      if ((DefersSplits() && index == list_.quadrants) || (pruned && !pruning.Admits(type))) continue;
      if (Search(index)) top.Insert(index, rd_.searched[index].cost);
      if (pruned) pruning.Record(type, rd_.searched[index].partCosts);
    }
    top.OrcMdTrimTopList(isReference);
    return top;
  }

  // Of the second best only the index and the cost last.
  void Encode(int index) {
    OrcMbCandidate& candidate = rd_.inter[ranking_.best.candidate == &rd_.inter[0]];
    candidate.motion = rd_.searched[index].motion;
    OrcMdPredictInter(ctx_, candidate);
    OrcMdInterSyntax(ctx_, candidate, rd_.searched[index].directQuadrants);
    OrcMdReconInter(ctx_, candidate, rd_.qp, list_.modes[index].transform8x8);
    ranking_.Offer({index, &candidate, OrcMdMeasure(ctx_, candidate)});
  }

  OrcMbEncContext& ctx_;
  OrcMdRdState& rd_;
  const OrcMdCandidateList& list_;
  OrcMdRanking ranking_;
};

}  // namespace

void OrcMdCostScaleSkip(OrcMdCost& cost) {
  constexpr double kPlainLambda = 50.0;
  if (cost.lambda <= kPlainLambda) return;
  cost.cost = static_cast<uint32_t>(cost.distortion * std::sqrt(cost.lambda / kPlainLambda) + cost.bits * cost.lambda);
}

void OrcMdCostAddPenalty(uint32_t count, double weight, OrcMdCost& cost) {
  const auto penalty = static_cast<uint32_t>(count * weight);
  cost.distortion += penalty;
  cost.cost += penalty;
}

OrcMdRanking OrcMdSkipTrial(OrcMbEncContext& ctx, bool forced) {
  constexpr int kAllLumaCoded = 15;
  OrcMdRdState& rd = *ctx.rd;
  const OrcMdCandidateList& list = OrcMdInterList(ctx);
  OrcMdRanking ranking;
  rd.hasSkipMotion = OrcMvpDeriveMb(ctx, rd.skip.motion);
  if (!rd.hasSkipMotion) return ranking;
  OrcMdPredictInter(ctx, rd.skip);

  // Without luma levels direct prediction is left to the skip; with levels everywhere a skip has no chance.
  if (list.direct != kNoCandidate && !forced) {
    const OrcMdResult direct = DirectTrial(ctx, list.direct);
    if (rd.direct.coded.luma.pattern != 0) ranking.Offer(direct);
    if (rd.direct.coded.luma.pattern == kAllLumaCoded) return ranking;
  }
  if (list.skip != kNoCandidate) {
    // A skip that leaves the band ends the trial, and takes a direct of the same motion with it.
    if (!OrcMdSkipInsideBand(ctx, rd.skip.motion)) return {};
    OrcMdSkipSyntax(ctx, rd.skip);
    OrcMdCost cost = OrcMdMeasure(ctx, rd.skip);
    if (ctx.tools.scaleSkip) OrcMdCostScaleSkip(cost);
    ranking.Offer({list.skip, &rd.skip, cost});
  }
  return ranking;
}

OrcMdResult OrcMdInterTrials(OrcMbEncContext& ctx, const OrcMdResult& seed) { return InterTrials(ctx, seed).Run(); }

}  // namespace orcane
