/*
 * Picks an intra type by SATD plus a charge for its bits, then codes the one chosen.
 * OrcMdFastIntraTrials goes from 16x16 to 8x8 to 4x4 blocks, keeping the cheapest so far in best_
 * and cost_, and stops early where smaller blocks have little prospect. Encode must come after it:
 * it reads best_ and the luma kept by the trials, adds the chroma and leaves the result in the
 * context's intra candidate.
 */
#include "orcane/encoder/decision/fast_intra.h"

#include "orcane/encoder/decision/fast_path.h"
#include "orcane/encoder/decision/intra_shortcuts.h"
#include "orcane/encoder/decision/trial.h"

namespace orcane {
namespace {

// Bits charged ahead: for an intra mb_type in a B slice, and for I_NxN.
constexpr uint32_t kBSliceTypeBits = 9;
constexpr uint32_t kNxNBits = 24;

}  // namespace

OrcMdFastIntra::OrcMdFastIntra(OrcMbEncContext& ctx, int qp)
    : ctx_(ctx),
      quant_(OrcMdQuant(ctx, qp)),
      site_(OrcMdIntraSite(ctx)),
      lambda_(kFastLambda[qp]),
      typeCost_(ctx.IsB() ? kBSliceTypeBits * lambda_ : 0) {}

// Nothing around the macroblock is intra, nor a third of the slice so far.
bool OrcMdFastIntra::IsUnlikely() const {
  const OrcMeMb& mb = ctx_.mb;
  const uint32_t position = mb.address - ctx_.search.firstMb;
  // The first five macroblocks of a slice are too few to judge by. After that, position 30 with 11
  // intra macroblocks so far fails the test, since 30 < 33.
  if (ctx_.sliceType == kSliceI || position <= 4 || position < 3 * ctx_.counters.Intra()) return false;
  if (mb.mbA->IsIntra() || mb.mbB->IsIntra() || mb.mbC->IsIntra() || mb.mbD->IsIntra()) return false;
  // A P macroblock must also have no intra macroblock at the same place in reference 0 of list 0.
  return ctx_.IsB() || !ctx_.slice.refs->Picture(0, 0)->motion.Frame()(mb.mbX, mb.mbY).IsIntra();
}

void OrcMdFastIntra::TryNxN(Type type, uint32_t interCost) {
  // The bits of the type are charged before any block is coded, and the limit is the lower of the
  // best intra cost and the inter cost, so a hopeless type is dropped partway through.
  const OrcIntraFastCosts costs{lambda_, typeCost_ + kNxNBits * lambda_, std::min({cost_, interCost, kIntraAbandoned})};
  const uint32_t cost = type == Type::k8x8 ? OrcMdIntra8x8MbFast(site_, quant_, costs, luma8x8_)
                                           : OrcMdIntra4x4MbFast(site_, quant_, costs, luma4x4_);
  // The strict comparison leaves a tie with the type tried earlier, which has the larger blocks.
  if (cost != kIntraAbandoned && cost < cost_) {
    best_ = type;
    cost_ = cost;
  }
}

uint32_t OrcMdFastIntra::OrcMdFastIntraTrials(uint32_t interCost) {
  const OrcEncoderSettings& settings = *ctx_.settings;
  const OrcMdIntraTools& tools = ctx_.tools.intra;
  const bool only8x8 =
      tools.only8x8 || (ctx_.sliceType == kSliceI && settings.iSliceIntra8x8Only && settings.transform8x8);
  // Where intra is unlikely, a poor result of the larger blocks spares the smaller ones.
  const auto farBehind = [&](uint64_t quarters) { return 4 * uint64_t{cost_} > quarters * interCost && IsUnlikely(); };

  if (!only8x8 && !tools.only4x4) {
    const OrcIntraChoice choice = OrcIntra16x16ModeBySatd(site_, lambda_, quant_.simd, ctx_.intra.pixels);
    best_ = Type::k16x16;
    mode16x16_ = choice.mode;
    cost_ = choice.cost + typeCost_;
    // The factor is in quarters of the inter cost. With an inter cost of 1000, 8 stops the search
    // above 2000 here, and 5 stops it above 1250 after the 8x8 trial.
    if (tools.only16x16 || farBehind(8)) return cost_;
  }
  if (tools.only16x16) return cost_;

  const bool allow4x4 = !settings.noFastIntra4x4 && !ctx_.search.qpModulation->mb16x16Only_;
  if (settings.flatIntraSkip && allow4x4 && OrcMdMbFlatBlocks(ctx_)) return cost_;
  if (settings.transform8x8 && !tools.only4x4) {
    TryNxN(Type::k8x8, interCost);
    if (farBehind(5)) return cost_;
  }
  if (allow4x4 && !only8x8) TryNxN(Type::k4x4, interCost);
  return cost_;
}

void OrcMdFastIntra::OrcMdFastChromaDecide() {
  OrcMbCandidate& candidate = ctx_.intra;
  const int chromaMode =
      ctx_.settings->monochrome ? 0 : OrcIntraChromaModeBySatd(site_, lambda_, quant_.simd, candidate.pixels).mode;
  OrcMdIntraChromaEncode(ctx_, candidate, chromaMode, quant_.qp);
}

void OrcMdFastIntra::OrcMdFastIntra16x16Encode() {
  OrcMbCandidate& candidate = ctx_.intra;
  // No 16x16 trial has filled the candidate's pixels in this case, so the DC prediction has to be
  // formed before it can be coded.
  if (best_ == Type::kNone) {
    mode16x16_ = kOrc16x16Dc;
    OrcIntraPred16x16Mb(site_, mode16x16_, quant_.simd, candidate.pixels);
  }
  OrcMdIntra16x16Encode(ctx_, candidate, mode16x16_, quant_.qp);
  ++ctx_.counters.intra16x16;
}

void OrcMdFastIntra::Encode() {
  OrcMdFastChromaDecide();
  if (best_ == Type::k8x8 || best_ == Type::k4x4) {
    const bool is8x8 = best_ == Type::k8x8;
    OrcMdIntraModeSyntax(ctx_, ctx_.intra, is8x8 ? luma8x8_ : luma4x4_, is8x8, quant_.qp);
    ++(is8x8 ? ctx_.counters.intra8x8 : ctx_.counters.intra4x4);
    return;
  }
  OrcMdFastIntra16x16Encode();
}

}  // namespace orcane
