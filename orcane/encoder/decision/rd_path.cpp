/*
 * Takes one macroblock through the rate-distortion decision: QP and lambda are fixed first, then
 * skip and direct, the searched inter candidates and intra are tried in that order, and the winner
 * is committed. Each stage can make the later ones unnecessary, steered by the look-ahead's motion
 * summaries and by the results recorded for the neighbours. The trials share the state in
 * `ctx.rd`, and a result only points to a candidate there. Thread setup creates that state and
 * slice setup starts its search, so both must precede the first macroblock.
 */
#include "orcane/encoder/decision/rd_path.h"

#include <cstdlib>

#include "orcane/encoder/decision/intra_shortcuts.h"
#include "orcane/encoder/decision/rd_trials.h"
#include "orcane/encoder/lambda.h"

namespace orcane {
namespace {

const OrcMbMotionSummary& SummaryOf(const OrcMbEncContext& ctx, int address) {
  return ctx.slice.picture->mbAnalysisMap.summaries[address];
}

int TextureOf(const OrcMbEncContext& ctx, int address) { return ctx.slice.picture->preMbStats.mbDevRoot_[address]; }

double OrcMdLambdaForQp(const OrcMbEncContext& ctx, int qp) {
  const double lambda = OrcMdLambda(qp, TextureOf(ctx, ctx.mb.address), !ctx.slice.picture->isReference);
  // The setting bounds lambda only from above.
  return std::min<double>(ctx.settings->lambdaCap, lambda);
}

// Whether the look-ahead found the same motion for a skipped neighbour, at a like texture and no much lower cost.
bool SkipsLikeNeighbour(const OrcMbEncContext& ctx, const OrcMdCost& skipCost, int address) {
  const OrcMbFlagRecord& record = ctx.slice.picture->mbAnalysisMap.flags[address];
  const OrcMbMotionSummary& own = SummaryOf(ctx, ctx.mb.address);
  const OrcMbMotionSummary& other = SummaryOf(ctx, address);
  // Equal indices are not enough: two summaries that both leave the list unused do not count as a
  // match.
  const auto sameReference = [&](int list) {
    return own.refIdx[list] == other.refIdx[list] && OrcMeLookaheadRefUsed(own.refIdx[list]);
  };
  if (!record.skip || other.direction == OrcMbMotionDirection::kNone) return false;
  if (!sameReference(0) || own.mv[0] != other.mv[0]) return false;
  // List 0 has to match, whereas list 1 can only reject, and only where both use the same
  // reference there.
  if (ctx.IsB() && sameReference(1) && own.mv[1] != other.mv[1]) return false;

  constexpr int kMaxCostRise = 10;  // Percent, both.
  constexpr int kMaxTextureChange = 55;
  // Signed and 64 bits wide, so a skip cheaper than the neighbour gives a negative rise and
  // passes.
  const int64_t otherCost = record.interCost.cost;
  const int texture = TextureOf(ctx, ctx.mb.address);
  // Adding one keeps the divisors above zero. Against a neighbour's cost of 999, a skip cost of
  // 1098 is a rise of 9 and passes, while 1099 gives 10 and fails.
  return (skipCost.cost - otherCost) * 100 / (otherCost + 1) < kMaxCostRise &&
         std::abs(texture - TextureOf(ctx, address)) * 100 / (texture + 1) < kMaxTextureChange;
}

enum class SkipVerdict {
  kOpen,
  kAccepted,  // No other trial is needed.
  kPoor,      // Far worse than the neighbours' inter results.
};

SkipVerdict OrcMdSkipAccept(const OrcMbEncContext& ctx, const OrcMdCost& skipCost) {
  const OrcMeMb& mb = ctx.mb;
  // Without motion from the look-ahead there is nothing to compare with the neighbours.
  if (SummaryOf(ctx, mb.address).direction == OrcMbMotionDirection::kNone) return SkipVerdict::kOpen;

  const int above = mb.address - ctx.search.mbWidth;
  const std::pair<const OrcMbRecord*, int> neighbours[] = {
      {mb.mbA, mb.address - 1}, {mb.mbB, above}, {mb.mbC, above + 1}, {mb.mbD, above - 1}};
  std::optional<int64_t> largest;
  bool alike = false;
  for (const auto& [record, address] : neighbours) {
    // This has to come before the map is read, because the address of an unavailable neighbour can
    // lie outside the picture, as the left one of macroblock 0 does.
    if (!record->IsAvailable()) continue;
    const uint32_t distortion = ctx.slice.picture->mbAnalysisMap.flags[address].interCost.distortion;
    // Neighbours without an inter distortion are passed over; if none has one, `largest` stays
    // empty and the skip cannot be called poor.
    if (distortion != kNoCost) largest = std::max<int64_t>(largest.value_or(0), distortion);
    alike = alike || SkipsLikeNeighbour(ctx, skipCost, address);
  }
  // Tested before the likeness, so a poor skip is not accepted even beside a similar neighbour.
  // With a largest distortion of 600 and a lambda of 40 the limit is max(1200, 1000) = 1200; at a
  // lambda of 200 it is 5000.
  if (largest && skipCost.distortion > std::max(2 * *largest, 25 * static_cast<int64_t>(skipCost.lambda)))
    return SkipVerdict::kPoor;
  return alike ? SkipVerdict::kAccepted : SkipVerdict::kOpen;
}

// A picture that costs too much to decode does not inherit the vectors that cost most.
bool OrcMdSkipSubpelVeto(const OrcMbEncContext& ctx, const OrcPartMotion& motion) {
  return ctx.settings->decodeCostControl && ctx.slice.picture->qpModulation.active_ &&
         (std::ranges::any_of(motion.mv[0], IsDiagonal) || std::ranges::any_of(motion.mv[1], IsDiagonal));
}

bool IntraNeeded(const OrcMbEncContext& ctx) {
  // Both callbacks answer from the look-ahead summaries, not from the motion finally coded.
  const auto motionOf = [&](int address) {
    const OrcMbMotionSummary& summary = SummaryOf(ctx, address);
    return OrcMeMotionOf(summary.refIdx, summary.mv);
  };
  return OrcMdIntraCheck(ctx, motionOf, [&](int address, int list) { return SummaryOf(ctx, address).costs[list].sad; });
}

struct InterDecision {
  OrcMdResult result;
  bool settled = false;  // Intra need not be tried.
};

InterDecision DecideInter(OrcMbEncContext& ctx, const OrcMdTrialPlan& plan) {
  constexpr uint8_t kTestSkips = 2;
  constexpr uint8_t kPassOverPoorSkips = 1;
  // An empty result makes the caller try intra. Where intra is blocked, the inter trials have to
  // run even without look-ahead motion.
  if (plan.tryIntra && SummaryOf(ctx, ctx.mb.address).direction == OrcMbMotionDirection::kNone) return {};

  const OrcMdRanking skips = OrcMdSkipTrial(ctx, plan.skipOnly);
  OrcMdResult seed = skips.best;
  // If there is no skip to take, the macroblock goes on to the full inter trials.
  if (plan.skipOnly && seed.candidate) return {seed, true};
  // The best so far may also be the direct trial, which keeps its residual and is not put to these
  // tests.
  if (seed.candidate == &ctx.rd->skip && ctx.settings->skipTestMode == kTestSkips) {
    if (OrcMdSkipSubpelVeto(ctx, seed.candidate->motion)) {
      // The search then starts with no cost to beat.
      seed = {};
    } else if (const SkipVerdict verdict = OrcMdSkipAccept(ctx, seed.cost); verdict == SkipVerdict::kAccepted) {
      return {seed, true};
    } else if (verdict == SkipVerdict::kPoor && ctx.settings->skipFallbackMode == kPassOverPoorSkips) {
      // The runner-up is the direct trial if it was offered, and otherwise empty.
      seed = skips.second;
    }
  }
  return {OrcMdInterTrials(ctx, seed)};
}

}  // namespace

OrcStatus OrcMdRdThreadInit(OrcMbEncContext& ctx) {
  ctx.rd = OrcMakeUnique<OrcMdRdState>();
  if (!ctx.rd) return OrcErrNoMemory;
  ctx.rd->lists = OrcMdBuildCandidateLists(*ctx.settings, ctx.tools);
  return ctx.rd->search.Init(*ctx.settings);
}

OrcStatus OrcMdRdSliceInit(OrcMbEncContext& ctx) {
  const OrcMdInterTools& tools = ctx.InterTools();
  OrcMeSearchRecord state = {.slice = &ctx.search,
                             .kernels = ctx.kernels,
                             .analysis = &ctx.slice.picture->mbAnalysisMap,
                             .endMb = ctx.slice.endMb,
                             .mvLimit = OrcMeMvLimit(ctx.settings->maxVerticalMv)};
  for (int list = 0; list < ctx.search.ListCount(); ++list)
    state.firstReferences[list] = &ctx.slice.refs->Picture(list, 0)->planes;
  const OrcMeWindowRules rules = {.isReference = ctx.slice.picture->isReference,
                                  .only16x16 = !tools.halves,
                                  .pruneHard = ctx.settings->presetKind == OrcPresetKind::kHandheld};
  // Sub-partitions exist only inside quadrants, so both switches must be on.
  return ctx.rd->search.StartSlice(state, rules, tools.quadrants && tools.subPartitions);
}

const OrcMbSyntax& OrcMdEncodeMbRd(OrcMbEncContext& ctx, int qp) {
  // The trials read the QP from `ctx.rd`, and lambda must follow the guarded value, not the
  // requested one.
  ctx.rd->qp = OrcMdGuardedQp(ctx, qp);
  ctx.rd->lambda = OrcMdLambdaForQp(ctx, ctx.rd->qp);
  const OrcMdTrialPlan plan = OrcMdPlanTrials(ctx);
  const auto [inter, settled] = plan.tryInter ? DecideInter(ctx, plan) : InterDecision{};

  // Where the switches have left no inter candidate, intra serves even though it is blocked.
  const bool tryIntra = !inter.candidate || (plan.tryIntra && !settled && IntraNeeded(ctx));
  const OrcIntraTrialMode trialMode = ctx.settings->intraTrialMode;
  // The estimating trials pick a mode by estimate but measure the winner before returning it, so
  // either way the cost can be compared with inter's.
  const bool estimating =
      trialMode == OrcIntraTrialMode::kEstimate || trialMode == OrcIntraTrialMode::kEstimateWithHint;
  const OrcMdResult intra = !tryIntra ? OrcMdResult{} : estimating ? OrcMdIntraTrials(ctx) : OrcMdIntraTrialsFull(ctx);
  // The products are formed in 64 bits because 32-bit costs could overflow, and a tie goes to
  // inter. With weights of 11 for intra and 10 for inter, for example, an intra cost of 1000 loses
  // to an inter cost of 1050, as 11000 is not below 10500.
  const bool intraWins = !inter.candidate || (tryIntra && uint64_t{intra.cost.cost} * ctx.settings->intraWeight <
                                                              uint64_t{inter.cost.cost} * ctx.settings->interWeight);
  return OrcMdCommitCandidate(ctx, *(intraWins ? intra : inter).candidate, intra.cost, inter.cost);
}

}  // namespace orcane
