#include <algorithm>

#include "orcane/encoder/ratecontrol/tm5_rules.h"

namespace orcane {
namespace {

using Kind = OrcRcPictureKind;

// Spreads what is left of the group's bits evenly again.
void FollowRateChange(OrcRcTm5& controller) {
  OrcRcTm5Gop& gop = controller.gop;
  const auto budget = OrcRcTruncate<int32_t>(OrcRcRound1024(gop.BitsPerFrame()));
  const auto picturesLeft = static_cast<double>(controller.params.gopLength - gop.framesInGop);
  gop.R = std::max(gop.R + picturesLeft * static_cast<double>(budget - gop.perFrameBudget), 0.0);
  gop.perFrameBudget = budget;
  gop.gopAllocation = OrcRcTruncate<int64_t>(gop.R);
  controller.r = OrcRcRound1024(2 * gop.BitsPerFrame());
}

// Beyond a tenth of the last allocation only half of a surplus is carried over; likewise beyond a fifth of a deficit.
double SoftenRollover(double bits, int64_t gopAllocation) {
  const double fifth = 0.2 * static_cast<double>(gopAllocation);
  if (bits > 0.5 * fifth) return 0.5 * fifth + 0.5 * (bits - 0.5 * fifth);
  return bits < -fifth ? -fifth + 0.5 * (bits + fifth) : bits;
}

// The bits of a new group that is budgeted for `length` pictures.
double GroupBits(OrcRcTm5& controller, double length) {
  const OrcRcTm5Params& params = controller.params;
  const OrcRcTm5Gop& gop = controller.gop;
  const double uncodedShare =
      OrcRcRound1024((length - static_cast<double>(gop.framesInGop)) * static_cast<double>(gop.gopAllocation) / length);
  const double adjustedBitsRemaining = gop.R - uncodedShare;
  if (!params.rollover) return OrcRcRound1024((length - 1) * gop.BitsPerFrame()) + adjustedBitsRemaining;

  // Controller B goes by the whole stream's balance; A keeps what it has not yet passed on.
  const double surplus = params.IsB() ? -static_cast<double>(controller.b.diffFileSize)
                                      : controller.a.bitReservoir + adjustedBitsRemaining;
  const double bitsToRollOver = SoftenRollover(surplus, gop.gopAllocation);
  const double bits = OrcRcRound1024(OrcRcRound1024(length * gop.BitsPerFrame()) + bitsToRollOver);
  if (!params.IsB()) controller.a.bitReservoir = bits < 0 ? surplus : surplus - bitsToRollOver;
  return std::max(bits, 0.0);
}

void OrcRcTm5SplitPB(OrcRcTm5& controller, bool interlaced) {
  const OrcRcTm5Params& params = controller.params;
  const int64_t afterI = params.gopLength - 1;
  const bool halves = interlaced && !params.IsB() && params.M > 1;
  controller.gop.Nb = halves ? afterI / 2 : (params.M - 1) * (afterI / params.M);
  controller.gop.Np = afterI - controller.gop.Nb;
}

void StartGroup(OrcRcTm5& controller, bool interlaced, const OrcRcCpbModel* buffer) {
  const OrcRcTm5Params& params = controller.params;
  OrcRcTm5Gop& gop = controller.gop;
  const auto length =
      static_cast<double>(params.gopLength + (params.rollover && !params.IsB() ? params.gopLength / 8 : 0));
  gop.R = GroupBits(controller, length);
  if (buffer) gop.R = std::min(gop.R, length * buffer->cpbBitRate_ / gop.frameRateInUse + buffer->cpbSizeBits_ / 2);
  gop.Kb = OrcRcRound1024(kOrcRcTm5Kb);
  OrcRcTm5SplitPB(controller, interlaced);

  const double shareP = OrcRcRound1024(static_cast<double>(gop.Np) * controller.P.X / controller.I.X);
  const double shareB = OrcRcRound1024(static_cast<double>(gop.Nb) * controller.B.X / (gop.Kb * controller.I.X));
  controller.I.T =
      std::max(OrcRcTruncate<int64_t>(OrcRcRound1024(gop.R / (1 + shareP + shareB))), controller.minTarget);
  gop.framesInGop = 0;
  gop.gopAllocation = OrcRcTruncate<int64_t>(gop.R + 0.5);
  gop.perFrameBudget = OrcRcTruncate<int32_t>(gop.R / length);
}

// The target of one of `left` pictures of its kind. `others` is what the other kind's pictures count for.
int64_t TakeShare(const OrcRcTm5& controller, int64_t& left, double others) {
  const double shares = std::max(static_cast<double>(left) + OrcRcRound1024(others), 1.0);
  left = std::max<int64_t>(left - 1, 0);
  return std::max(OrcRcTruncate<int64_t>(OrcRcRound1024(controller.gop.R / shares) + 0.5), controller.minTarget);
}

// A continuous stream has no I picture to start a new group, so the group grows by a period whenever it runs out.
void ExtendContinuousGroup(OrcRcTm5& controller, int64_t left) {
  const OrcRcTm5Params& params = controller.params;
  const OrcRcTm5PicInfo& picture = controller.picture;
  OrcRcTm5Gop& gop = controller.gop;
  if (!params.IsB()) gop.rateChanged = left == 0 && picture.bitRate != gop.bitRateInUse;
  if (left != 0) return;

  gop.bitRateInUse = picture.bitRate;
  gop.frameRateInUse = picture.frameRate;
  if (picture.kind == Kind::kB) {
    gop.frameRateInUse = std::clamp(picture.frameRate, 2.0, 30.0);
    gop.periodLength = static_cast<int64_t>(gop.frameRateInUse + 0.5) & ~int64_t{1};
  }
  gop.Np = gop.periodLength / params.M;
  gop.Nb = gop.periodLength - gop.Np;
  gop.R += OrcRcRound1024(static_cast<double>(gop.periodLength) * picture.bitRate) / gop.frameRateInUse;
}

}  // namespace

void OrcRcTm5AllocGop(OrcRcTm5& controller, bool interlaced, const OrcRcCpbModel* buffer) {
  const OrcRcTm5Params& params = controller.params;
  const OrcRcTm5PicInfo& picture = controller.picture;
  OrcRcTm5Gop& gop = controller.gop;
  if (params.IsB() && gop.rateChanged && picture.kind != Kind::kI) FollowRateChange(controller);

  const double Xp = controller.P.X;
  const double Xb = controller.B.X;
  if (picture.kind == Kind::kI || (params.IsB() && (picture.sceneChange || gop.framesInGop == params.gopLength))) {
    StartGroup(controller, interlaced, buffer);
  } else if (picture.kind == Kind::kP) {
    gop.Kb = kOrcRcTm5Kb;
    controller.P.T = TakeShare(controller, gop.Np, static_cast<double>(gop.Nb) * Xb / (gop.Kb * Xp));
    if (params.continuous && params.M == 1) ExtendContinuousGroup(controller, gop.Np);
  } else {
    controller.B.T = TakeShare(controller, gop.Nb, static_cast<double>(gop.Np) * gop.Kb * Xp / Xb);
    if (params.continuous) ExtendContinuousGroup(controller, gop.Nb);
  }
  gop.R = OrcRcRound1024(gop.R);
}

}  // namespace orcane
