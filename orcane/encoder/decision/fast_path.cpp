/*
 * Decides and codes one macroblock on the fast path. OrcMdEncodeMbFast settles the quantiser, lets
 * the skip stage end the matter early, and otherwise searches the inter shapes and, where
 * worthwhile, the intra types. The two sides meet as plain costs, and the cheaper one alone is
 * coded and committed. The inter candidate travels in the context, while OrcMdFastInter says what
 * its pixels already hold, so that prediction is not repeated.
 */
#include "orcane/encoder/decision/fast_path.h"

#include "orcane/encoder/decision/fast_activity.h"
#include "orcane/encoder/decision/fast_inter.h"
#include "orcane/encoder/decision/fast_intra.h"
#include "orcane/encoder/decision/intra_shortcuts.h"
#include "orcane/encoder/decision/trial.h"

namespace orcane {
namespace {

constexpr OrcMbFastMotion kNoFastMotion;

// A refreshed macroblock in a still area is copied for a long time, so it is coded finely.
int RefreshQp(int qp, const OrcMdActivity& activity) {
  constexpr int kMaxRefreshQp = 28;
  const int stillness = activity.Stillness();
  qp = std::min(qp, kMaxRefreshQp);
  // Takes off 3 to 6 steps: a stillness of 64 gives 54 / 15 + 3 = 6, so a QP of 28 becomes 22.
  return stillness > 10 ? std::max(qp - ((stillness - 10) / 15 + 3), 0) : qp;
}

// In smooth and still areas an intra macroblock flickers, so inter prediction is given a head start. Returns false when
// that leaves intra no chance.
bool FavourInter(const OrcMbEncContext& ctx, const OrcMdActivity& activity, uint32_t& interCost) {
  const uint32_t stillness = activity.Stillness();
  if (activity.textureMean < 9 || activity.textureMean > 23 || stillness <= 8) return true;
  // Asked of P alone, because a B macroblock that took a biased direct arrives here without a
  // search of its own.
  if (!ctx.IsB() && ctx.fastSearch.zeroSad[0][0] >= kStillSadLimit) return true;
  const uint32_t headStart = stillness + 92;
  // At a stillness of 64 the head start is 156: a cost of 400 becomes 244 and intra may still
  // compete, while a cost of 300 is not above 312 and becomes 0.
  const bool contested = interCost > 2 * headStart;
  interCost = contested ? interCost - headStart : 0;
  return contested;
}

// How much cheaper the predicted candidate's residual looks in 8x8 blocks than in 4x4 ones; 0 if it does not.
uint32_t OrcMdFastTransformChoice(const OrcMbEncContext& ctx) {
  const auto [satd4x4, satd8x8] = ctx.kernels->satdBothTransforms(ctx.mb.source.luma, ctx.inter.pixels.luma);
  // Taking the minimum first keeps the unsigned difference from wrapping when the 8x8 transform
  // looks worse.
  return satd4x4 - std::min(satd4x4, satd8x8);
}

// Whether the candidate's pixels hold the luma of its motion.
bool LumaReady(const OrcMbEncContext& ctx, const OrcMdFastInter& inter) {
  const OrcPartMotion& motion = ctx.inter.motion;
  const OrcMePartMotion whole = OrcMePartMotion::At(motion, kOrcWholeMb);
  return inter.lumaOf && motion.layout == kOrcLayout16x16 && whole.Direction() == kOrcPredL0 && whole.refIdx[0] == 0 &&
         whole.mv[0] == *inter.lumaOf;
}

// Predicts the inter candidate and settles its cost. Returns whether it takes the 8x8 transform.
bool PrepareInter(OrcMbEncContext& ctx, OrcMdFastInter& inter) {
  // The prediction must be complete before the transforms are compared, as the comparison reads
  // the candidate's luma.
  if (!inter.predicted) OrcMdPredictInter(ctx, ctx.inter, LumaReady(ctx, inter));
  const uint32_t gain = ctx.settings->transform8x8 ? OrcMdFastTransformChoice(ctx) : 0;
  // A biased skip keeps its cost, and elsewhere the gain is capped so that the cost stops at 0.
  if (!inter.biasSkip) inter.cost -= std::min(inter.cost, gain);
  // The discount is in 256ths: 32 turns a cost of 1000 into 875. The product is formed in 64 bits
  // because a cost may fill 32.
  if (ctx.IsB()) inter.cost = static_cast<uint32_t>(uint64_t{inter.cost} * (256 - ctx.settings->bInterDiscount) >> 8);
  return gain != 0;
}

// Expects the motion and the whole prediction in the inter candidate. Each kSkip result provides
// them; a tested P skip gets its chroma inside the skip test.
const OrcMbSyntax& CommitSkip(OrcMbEncContext& ctx) {
  ++(ctx.IsB() ? ctx.counters.bSkip : ctx.counters.pSkip);
  OrcMdSkipSyntax(ctx, ctx.inter);
  return OrcMdCommitCandidate(ctx, ctx.inter, {}, {.cost = 0});
}

void EncodeInter(OrcMbEncContext& ctx, const OrcMdFastInter& inter, int qp, bool transform8x8) {
  if (inter.kind == OrcMdFastInter::Kind::kDirect) {
    OrcMdDirectSyntax(ctx.inter);
  } else {
    OrcMdInterSyntax(ctx, ctx.inter, inter.directQuadrants);
  }
  OrcMdReconInter(ctx, ctx.inter, qp, transform8x8);
  ++(transform8x8 ? ctx.counters.inter8x8Transform : ctx.counters.inter4x4Transform);
}

int IntraQp(const OrcMbEncContext& ctx, int qp) {
  const int factor = ctx.settings->bIntraQpFactor;
  // The factor is in 256ths, and 0 turns it off: 230 takes a QP of 30 to 26.
  return ctx.IsB() && factor != 0 ? (qp * factor) >> 8 : qp;
}

const OrcMbSyntax& EncodeIntraOnly(OrcMbEncContext& ctx, int qp) {
  OrcMdFastIntra intra(ctx, IntraQp(ctx, qp));
  const uint32_t cost = intra.OrcMdFastIntraTrials(kNoCost);
  intra.Encode();
  return OrcMdCommitCandidate(ctx, ctx.intra, {.cost = cost}, {});
}

// The distortion is passed as a callback, so a neighbour that was not searched is measured only if
// the check asks for it.
bool OrcMdFastIntraNeeded(const OrcMbEncContext& ctx) {
  const OrcMbFastMotion* records = ctx.search.fastMotion;
  return OrcMdIntraCheck(
      ctx,
      [&](int address) {
        return OrcMePartMotion{records[address].ref, records[address].mv};
      },
      [&](int address, int list) { return OrcMdFastDistortion(ctx, address, list); });
}

}  // namespace

const OrcMbSyntax& OrcMdEncodeMbFast(OrcMbEncContext& ctx, int qp) {
  // Clears what the record held before, since a macroblock coded as intra only writes no motion
  // here and its neighbours still read the record.
  ctx.search.fastMotion[ctx.mb.address] = kNoFastMotion;
  const OrcMdTrialPlan plan = OrcMdPlanTrials(ctx);
  if (plan.forcedIntra && ctx.settings->frameThreads) qp = RefreshQp(qp, OrcMdFastActivity(ctx));
  qp = OrcMdGuardedQp(ctx, qp);
  if (!plan.tryInter) return EncodeIntraOnly(ctx, qp);

  const OrcMdActivity activity = OrcMdFastActivity(ctx);
  // A QP of 30 and a score of 80 give a bias of 9. Without scaleSkip the bias is 0, which rules
  // out a biased skip.
  const int skipBias = ctx.tools.scaleSkip ? (qp * activity.Score() + 128) >> 8 : 0;
  OrcMdFastInter inter = OrcMdFastSkipStage(ctx, qp, skipBias, plan.skipOnly);
  if (inter.kind == OrcMdFastInter::Kind::kSkip) return CommitSkip(ctx);
  if (!inter.biasSkip) inter = OrcMdFastInterTrials(ctx, qp, inter);

  const bool contested = FavourInter(ctx, activity, inter.cost);
  const bool tryIntra = plan.tryIntra && contested && !inter.biasSkip && OrcMdFastIntraNeeded(ctx);
  OrcMdFastIntra intra(ctx, IntraQp(ctx, qp));
  const uint32_t intraCost = tryIntra ? intra.OrcMdFastIntraTrials(inter.cost) : kNoCost;

  // The transform gain comes off after the intra trials, so intra may have to beat a lower cost
  // than the limit it was tried against.
  const bool transform8x8 = PrepareInter(ctx, inter);
  const bool intraWins = intraCost < inter.cost;
  if (intraWins) {
    intra.Encode();
  } else {
    EncodeInter(ctx, inter, qp, transform8x8);
  }
  return OrcMdCommitCandidate(ctx, intraWins ? ctx.intra : ctx.inter, {.cost = intraCost}, {.cost = inter.cost});
}

}  // namespace orcane
