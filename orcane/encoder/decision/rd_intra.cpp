#include "orcane/encoder/bitstream/bit_estimate.h"
#include "orcane/encoder/bitstream/mb_writer.h"
#include "orcane/encoder/decision/intra_shortcuts.h"
#include "orcane/encoder/decision/rd_trials.h"

namespace orcane {
namespace {

// Chooses each 4x4 block's mode by the bits that the slice's entropy coder would really spend on it.
class OrcMdIntra4x4SearchRd {
 public:
  OrcMdIntra4x4SearchRd(const OrcMbWriter& writer, double lambda) : counter_(writer), lambda_(lambda) {}

  size_t operator()(int block, int predictedMode, std::span<const OrcMdIntra4x4Slot> slots) {
    size_t best = 0;
    OrcMdCost bestCost;
    for (size_t i = 0; i < slots.size(); ++i) {
      const OrcMdIntra4x4Slot& slot = slots[i];
      if (slot.distortion >= bestCost.cost) continue;
      const OrcMdCost cost =
          OrcMdCostOf(counter_.Count(block, slot.mode, predictedMode, slot.levels), slot.distortion, lambda_);
      if (!OrcMdCostLess(cost, bestCost)) continue;
      bestCost = cost;
      best = i;
    }
    counter_.Accept(block, slots[best].levels);
    return best;
  }

 private:
  OrcIntra4x4BitCounter counter_;
  double lambda_;
};

// Codes the luma of one candidate after another. Each call returns the cost to compare them by.
class LumaTrials {
 public:
  LumaTrials(const OrcMbEncContext& ctx, bool estimating)
      : ctx_(ctx), rd_(*ctx.rd), site_(OrcMdIntraSite(ctx)), quant_(OrcMdQuant(ctx, rd_.qp)), estimating_(estimating) {}

  OrcMdCost Try16x16(int mode, OrcMbCandidate& candidate) const {
    OrcIntraPred16x16Mb(site_, mode, quant_.simd, candidate.pixels);
    OrcMdIntra16x16Encode(ctx_, candidate, mode, rd_.qp);
    if (!estimating_) return OrcMdMeasure(ctx_, candidate);
    const uint32_t error = OrcMdSsd16Rows(*ctx_.kernels, ctx_.mb.source.luma, candidate.pixels.luma, 16);
    return OrcBitsEstimateMb16x16(rd_.lambda, candidate.coded.luma, error);
  }

  // An estimate is given up, with the candidate incomplete, once it cannot beat `best`.
  OrcMdCost TryNxN(bool transform8x8, const OrcMdCost& best, OrcMbCandidate& candidate) const {
    OrcIntraNxN luma;
    if (estimating_) {
      const OrcMdCost cost = (transform8x8 ? OrcMdIntra8x8Mb : OrcMdIntra4x4Mb)(site_, quant_, rd_.lambda, best, luma);
      if (OrcMdCostLess(cost, best)) OrcMdIntraModeSyntax(ctx_, candidate, luma, transform8x8, rd_.qp);
      return cost;
    }
    if (transform8x8) {
      OrcMdIntra8x8MbRd(site_, quant_, rd_.lambda, luma);
    } else {
      OrcMdIntra4x4SearchRd judge(*ctx_.slice.writer, rd_.lambda);
      OrcMdIntra4x4MbRd(site_, quant_, std::ref(judge), luma);
    }
    OrcMdIntraModeSyntax(ctx_, candidate, luma, transform8x8, rd_.qp);
    return OrcMdMeasure(ctx_, candidate);
  }

 private:
  const OrcMbEncContext& ctx_;
  const OrcMdRdState& rd_;
  const OrcIntraSite site_;
  const OrcQuantSettings quant_;
  const bool estimating_;
};

// I_NxN can always be tried; an Intra_16x16 mode where the samples that it predicts from are there.
bool OrcMdIntraCandValid(int type, unsigned avail) {
  return type == kOrcINxN || OrcIntraNeighbourNeeded(OrcIntra16x16ModeTable[type], avail);
}

// Codes the chroma, which all candidates share, and returns a bit for each candidate that the neighbours allow.
unsigned OrcMdSetupIntraCandidates(OrcMbEncContext& ctx) {
  OrcMdRdState& rd = *ctx.rd;
  const OrcIntraSite site = OrcMdIntraSite(ctx);
  const int chromaMode =
      ctx.settings->monochrome ? 0 : OrcIntraChromaModeBySad(site, ctx.quant.simd, rd.intra[0].pixels).mode;
  OrcMdIntraChromaEncode(ctx, rd.intra[0], chromaMode, rd.qp);
  rd.intra[1] = rd.intra[0];

  unsigned valid = 0;
  for (int index = 0; index < rd.lists.intra.count; ++index) {
    const int type = rd.lists.intra.modes[index].type;
    if (OrcMdIntraCandValid(type, site.Avail())) valid |= 1 << index;
  }
  return valid;
}

}  // namespace

unsigned OrcMdIntraHintRestrict(unsigned valid, OrcMbActivity hint) {
  enum : unsigned { kVertical = 1, kHorizontal = 2, kDc = 4, kPlane = 8, kFirstNxN = 16, kSecondNxN = 32 };
  const auto keepOnly = [valid](unsigned wanted) { return valid & wanted ? valid & (wanted | kSecondNxN) : valid; };
  switch (hint) {
    case OrcMbActivity::kFlat:
      return keepOnly(kDc);
    case OrcMbActivity::kFlatRows:
      return keepOnly(kHorizontal);
    case OrcMbActivity::kFlatColumns:
      return keepOnly(kVertical);
    case OrcMbActivity::kSmooth:
      return keepOnly(kPlane | kFirstNxN);
    case OrcMbActivity::kSmoothAtHighQp:
      return valid & ~kFirstNxN;
    case OrcMbActivity::kTextured:
      return keepOnly(kFirstNxN);
    default:
      return valid;
  }
}

namespace {

// Tries the Intra_16x16 candidates among `valid` in list order and takes them out, leaving the I_NxN ones.
void OrcMdIntra16x16Trials(const OrcMbEncContext& ctx, const LumaTrials& trials, unsigned& valid, OrcMdResult& best) {
  OrcMdRdState& rd = *ctx.rd;
  for (unsigned left = valid; left != 0; left &= left - 1) {
    const int index = std::countr_zero(left);
    const OrcMbModeDesc& mode = rd.lists.intra.modes[index];
    if (mode.type == kOrcINxN) continue;
    valid &= ~(1u << index);
    OrcMbCandidate& candidate = rd.intra[best.candidate == &rd.intra[0]];
    const OrcMdCost cost = trials.Try16x16(OrcIntra16x16ModeTable[mode.type], candidate);
    if (OrcMdCostLess(cost, best.cost)) best = {index, &candidate, cost};
  }
}

// Tries the `valid` candidates, the Intra_16x16 ones first. With `flat` the I_NxN candidates are left out once there is
// a result.
OrcMdResult TryCandidates(OrcMbEncContext& ctx, unsigned valid, bool estimating, bool flat) {
  OrcMdRdState& rd = *ctx.rd;
  const LumaTrials trials(ctx, estimating);
  OrcMdResult best;
  OrcMdIntra16x16Trials(ctx, trials, valid, best);
  for (; valid != 0 && !(flat && best.candidate); valid &= valid - 1) {
    const int index = std::countr_zero(valid);
    OrcMbCandidate& candidate = rd.intra[best.candidate == &rd.intra[0]];
    const OrcMdCost cost = trials.TryNxN(rd.lists.intra.modes[index].transform8x8, best.cost, candidate);
    if (OrcMdCostLess(cost, best.cost)) best = {index, &candidate, cost};
  }
  return best;
}

}  // namespace

OrcMdResult OrcMdIntraTrials(OrcMbEncContext& ctx) {
  const bool hinted = ctx.settings->intraTrialMode == OrcIntraTrialMode::kEstimateWithHint;
  const bool flat = ctx.settings->flatIntraSkip && OrcMdMbFlatBlocks(ctx);
  unsigned valid = OrcMdSetupIntraCandidates(ctx);
  if (hinted && ctx.slice.activity)
    valid = OrcMdIntraHintRestrict(valid, ctx.slice.activity->records_[ctx.mb.address].mbCode);
  OrcMdResult best = TryCandidates(ctx, valid, true, flat);
  best.cost = OrcMdMeasure(ctx, *best.candidate);
  return best;
}

OrcMdResult OrcMdIntraTrialsFull(OrcMbEncContext& ctx) {
  return TryCandidates(ctx, OrcMdSetupIntraCandidates(ctx), false, false);
}

}  // namespace orcane
