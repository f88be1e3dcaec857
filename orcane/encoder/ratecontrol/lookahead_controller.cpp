#include "orcane/encoder/ratecontrol/lookahead_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

using Kind = OrcRcPictureKind;

constexpr double kMinQscale = 0.85;  // That of QP 12.

// I pictures are quantised finer than P pictures and B pictures coarser: as qscale ratios, and in QP steps.
constexpr double kIntraRatio = 1.4;
constexpr double kIntraQpOffset = 2.912561;
constexpr double kBRatio = 1.3;
constexpr double kBQpOffset = 2.27107;
constexpr int kQpStepAfterIntra = 2;

constexpr double kMaxQscaleStep = 1.514528;  // From one anchor to the next.
constexpr double kToleratedError = 0.04;     // Of the budget so far.
constexpr double kStillComplexity = 10;      // A picture that moves no more teaches the model nothing.
constexpr double kSyntaxDecay = 0.95;
constexpr double kMinTargetBits = 10;
constexpr int kUnmodelledPQp = 25;  // For frame workers that start before any picture has been coded.

double FrameBudget(const OrcRcLookahead& controller) { return controller.bitRate_ / controller.frameRate_; }

void CountOverflow(OrcRcLaModel& model, double bitErrRatio) {
  if (bitErrRatio > 0.01 && 1.5 * model.complexityStatisticAvgD_ < model.complexityStatisticLocalAvgD_) {
    ++model.nOverflowFrames_;
  }
}

void StartGroup(OrcRcLaModel& model) {
  model.complexityLocalSum_ = 0;
  model.complexityStatisticLocalAvgD_ = 0;
  if (model.nFramesSoFarInGOP_ > 0) {
    model.overflowFraction_ = model.nOverflowFrames_ / static_cast<double>(model.nFramesSoFarInGOP_);
  }
  model.nFramesNoMotionInGOP_ = 0;
  model.nFramesSoFarInGOP_ = -1;
  model.nOverflowFrames_ = 0;
}

// What the model is asked to meet with an I or P picture.
struct Demand {
  double complexity;
  double bitErrRatio;  // The bits spent beyond the budget, as a share of it.
  double targetBits;   // For the residual.
};

double TargetBits(const OrcRcLookahead& controller) {
  const double coded = controller.numFramesCoded_;
  if (coded == 0) return FrameBudget(controller);  // The model is still empty, so any target gives a qscale of 0.
  const double residual = FrameBudget(controller) * (coded + 1) / coded - controller.avgNumBitsUsedForSyntax_;
  return residual > 0 ? residual : kMinTargetBits;
}

double ModelQscale(const OrcRcLaModel& model, const Demand& demand) {
  return demand.complexity * model.complexityStatisticAvgD_ / demand.targetBits;
}

// By how much the current group has proved harder than the stream.
double LocalExcess(const OrcRcLaModel& model) {
  const double overall = model.complexityStatisticAvgD_;
  const double local = model.complexityStatisticLocalAvgD_;
  if (overall >= local) return 1;
  return model.overflowFraction_ > 0.03 ? local / overall : (local + overall) / (2 * overall);
}

// The model's qscale, raised so that the pictures still to come pay back what has been overspent.
double OrcRcLaReduceBits(OrcRcLaModel& model, const Demand& demand, bool forceUsingLongTermStats) {
  const double base = ModelQscale(model, demand);
  CountOverflow(model, demand.bitErrRatio);
  if (demand.bitErrRatio <= kToleratedError || forceUsingLongTermStats || model.nFramesSoFarInGOP_ <= 4) return base;

  const double done = model.nFramesSoFar_;
  const auto total = static_cast<double>(model.frameCount_);
  double bitsToReduce = (demand.bitErrRatio - kToleratedError) * model.avgBitsPerFrame_;
  if (total > done) {
    if (done * demand.bitErrRatio / total <= kToleratedError) return base;
    bitsToReduce = bitsToReduce * done / (total - done);
  }
  const double limit = LocalExcess(model);
  const double increaseFactor = demand.targetBits / (demand.targetBits - bitsToReduce);
  return base * std::max(increaseFactor > limit ? std::min(increaseFactor, 2.0) : limit, 1.0);
}

// The bit error against a reserve of two seconds, which grows with the root of the stream's length.
double OverflowFactor(const OrcRcLookahead& controller) {
  if (controller.numFramesCoded_ < 5 || controller.bitRate_ == 0) return 1;
  const double reserve = 2 * controller.bitRate_ * std::max(1.0, std::sqrt(controller.numFramesCoded_ / 25));
  return std::clamp(1 + static_cast<double>(controller.bitErr_) / reserve, 0.5, 2.0);
}

double OrcRcLaClipQscale(double qscale, double prevQscale, double overflow) {
  double lowest = prevQscale / kMaxQscaleStep;
  double highest = prevQscale * kMaxQscaleStep;
  if (overflow > 1.05) highest *= kMaxQscaleStep;
  if (overflow < 0.95) lowest /= kMaxQscaleStep;
  return std::clamp(qscale, lowest, highest);
}

// The unrounded QP of an I or P picture.
double OrcRcLaPictureQscale(OrcRcLookahead& controller, double complexity) {
  OrcRcLaModel& model = controller.model_;
  const double budgetSoFar = FrameBudget(controller) * (controller.numFramesCoded_ + 1.0);
  const Demand demand = {complexity, static_cast<double>(controller.bitErr_) / budgetSoFar, TargetBits(controller)};
  const bool startsGroup = controller.isIntra_ || controller.ring_.complexityDropped_;

  double qscale;
  bool clipped;
  if (controller.isIntra_) {
    CountOverflow(model, demand.bitErrRatio);
    qscale = ModelQscale(model, demand) / (controller.keyInterval_ > 1 ? kIntraRatio : 1.0);
    clipped = !controller.pSeen_;
  } else {
    controller.pSeen_ = true;
    clipped = !controller.prevRefIntra_;
    qscale = controller.prevRefIntra_ ? OrcRcLaQpToQscale(controller.lastRefQp_ + kQpStepAfterIntra)
                                      : OrcRcLaReduceBits(model, demand, startsGroup);
  }
  if (startsGroup) StartGroup(model);

  const double overflow = OverflowFactor(controller);
  qscale = std::max(qscale, kMinQscale) * overflow;
  if (clipped) {
    const double prevQp = controller.lastRefQp_ + (controller.prevRefIntra_ ? kIntraQpOffset : 0.0);
    qscale = OrcRcLaClipQscale(qscale, OrcRcLaQpToQscale(prevQp), overflow);
  }
  return OrcRcLaQscaleToQp(qscale);
}

struct Reference {
  int qp = 0;
  int distance = 0;  // Not above 0: absent, or too far away to say anything.
  bool intra = false;
};

Reference OrcRcLaRefInfo(const OrcRcPicture& picture, const OrcRcPicture* reference) {
  if (!reference) return {};
  const int64_t distance = std::abs(int64_t{picture.displayOdrIdx} - reference->displayOdrIdx);
  return {reference->qp, static_cast<int8_t>(distance), reference->kind == Kind::kI};
}

// The unrounded QP of a picture that follows its references.
double BframeRc(const Reference& first, const Reference& second) {
  if (first.intra && second.intra) return (first.qp + second.qp) / 2.0 + kIntraQpOffset + kBQpOffset;
  if (first.intra || second.intra) return (first.intra ? first.qp : second.qp) + kBQpOffset;
  if (first.distance > 0 && second.distance > 0) {
    const double weighted = first.qp * second.distance + second.qp * first.distance;
    return weighted / (first.distance + second.distance) + kBQpOffset;
  }
  return (first.distance > 0 ? first.qp : second.distance > 0 ? second.qp : 0) + kBQpOffset;
}

// Hundredths of a frame per second. Rates above 30 count as 30, except for those from 50 to 60.
uint64_t NominalFrameRateX100(const OrcRcLookahead& controller) {
  const auto rate = OrcRcTruncate<uint32_t>(controller.frameRate_ * 100);
  return rate <= 3000 || (rate >= 5000 && rate <= 6000) ? rate : 3000;
}

}  // namespace

double OrcRcLaQpToQscale(double qp) { return kMinQscale * std::exp2((qp - 12) / 6); }

double OrcRcLaQscaleToQp(double qscale) { return 12 + 6 * std::log2(qscale / kMinQscale); }

uint32_t OrcRcLaKeyInterval(const OrcEncoderSettings& settings) {
  const float seconds = std::min(settings.iPeriodSeconds, settings.keyIntervalSeconds);
  if ((settings.keyInterval == 0 || settings.keyInterval == kOrcNoPeriod) && seconds != kOrcPeriodSecondsOff) {
    return OrcRcTruncate<uint32_t>(seconds * settings.frameRate);
  }
  return std::min(settings.keyInterval, settings.iPeriod);
}

OrcStatus OrcRcLaInit(OrcRcLookahead& controller, const OrcEncoderSettings& settings) {
  controller = {};
  controller.bitRate_ = settings.bitRate;
  controller.frameRate_ = controller.settingsFrameRate_ = settings.frameRate;
  controller.keyInterval_ = OrcRcLaKeyInterval(settings);
  controller.frameThreaded_ = settings.frameThreads;
  controller.model_.avgBitsPerFrame_ = FrameBudget(controller);
  controller.model_.frameCount_ = settings.frameCount;
  const bool currentOnly = settings.lookaheadDepth <= 1 || controller.keyInterval_ <= 1;
  return OrcRcLaRingInit(controller.ring_, currentOnly, 2 * settings.lookaheadDepth + 5, true);
}

int ComputePicQp(OrcRcLookahead& controller, const OrcRcPicture& picture, const OrcRcPicture* ref0,
                 const OrcRcPicture* ref1) {
  controller.bitRate_ = picture.bitRate;
  controller.frameRate_ = OrcRcUsableFrameRate(picture.frameRate, controller.settingsFrameRate_);
  if (controller.frameThreaded_ && controller.numFramesCoded_ == 0 && picture.kind != Kind::kB) {
    return picture.kind == Kind::kI ? OrcRcLookahead::kStartQp : kUnmodelledPQp;
  }
  // The first picture of the stream, or the second field of a frame.
  if (picture.displayOdrIdx == controller.currIdx_) {
    if (controller.currIdx_ == 0) controller.isIntra_ = true;
    return controller.qp_;
  }

  // A P picture that nothing is predicted from is planned like a B picture.
  const bool anchor = picture.kind == Kind::kI || (picture.kind == Kind::kP && picture.isReference);
  controller.currIdx_ = picture.displayOdrIdx;
  controller.rcSceneChange_ = anchor ? picture.StartsScene() : picture.sceneChange;
  const bool intra = picture.kind == Kind::kI || (anchor && controller.rcSceneChange_);
  const double complexity = OrcRcLaBlurredComplexity(controller.ring_, controller.currIdx_, intra, anchor);
  controller.isIntra_ = intra || controller.ring_.currFrameIsRCSceneChange_;

  const double qp = anchor ? OrcRcLaPictureQscale(controller, complexity)
                           : BframeRc(OrcRcLaRefInfo(picture, ref0),
                                      OrcRcLaRefInfo(picture, picture.kind == Kind::kB ? ref1 : nullptr));
  controller.qp_ = std::clamp(OrcRcTruncate<int>(qp + 0.5), kOrcRcMinQp, kOrcRcMaxQp);
  return controller.qp_;
}

void OrcRcLaUpdate(OrcRcLookahead& controller, const OrcRcPicture& picture, uint32_t bits, uint32_t textureBits) {
  const bool isB = picture.kind == Kind::kB;
  const double complexity =
      OrcRcLaBlurredComplexity(controller.ring_, picture.displayOdrIdx, controller.isIntra_, !isB);
  controller.bitErr_ += int64_t{bits} - OrcRcTruncate<uint32_t>(FrameBudget(controller));
  ++controller.numFramesCoded_;

  // With CABAC the residual's share is an estimate, and can exceed the size of a tiny picture.
  const uint32_t syntaxBits = bits - std::min(textureBits, bits);
  controller.syntaxWeight_ = kSyntaxDecay * controller.syntaxWeight_ + 1;
  controller.syntaxBitsSum_ = kSyntaxDecay * controller.syntaxBitsSum_ + syntaxBits;
  controller.avgNumBitsUsedForSyntax_ = controller.syntaxBitsSum_ / controller.syntaxWeight_;

  if (!isB) {
    controller.prevRefIntra_ = picture.kind == Kind::kI || controller.rcSceneChange_;
    controller.qp_ = controller.lastRefQp_ = picture.qp;
  }
  const double qscale = OrcRcLaQpToQscale(picture.qp) / (isB ? kBRatio : 1.0);
  OrcRcLaModelUpdate(controller.model_, qscale, complexity, textureBits, true);
}

void OrcRcLaModelUpdate(OrcRcLaModel& model, double qscale, double complexity, double textureBits, bool learn) {
  ++model.nFramesSoFar_;
  ++model.nFramesSoFarInGOP_;
  if (complexity < 0) return;
  if (complexity <= kStillComplexity || !learn) {
    ++model.nFramesSoFarWnoMotion_;
    ++model.nFramesNoMotionInGOP_;
    return;
  }

  const double factor = qscale * textureBits / complexity;
  model.complexitySum_ += factor;
  model.complexityStatisticAvgD_ = model.complexitySum_ / (model.nFramesSoFar_ - model.nFramesSoFarWnoMotion_);
  if (model.nFramesSoFarInGOP_ <= 0) return;
  model.complexityLocalSum_ += factor;
  // A still picture that starts a group is counted as still but not as a member, which can leave no divisor.
  if (const int64_t moving = model.nFramesSoFarInGOP_ - model.nFramesNoMotionInGOP_; moving > 0) {
    model.complexityStatisticLocalAvgD_ = model.complexityLocalSum_ / static_cast<double>(moving);
  }
}

uint32_t OrcRcLaOversizeLimit(const OrcRcLookahead& controller) {
  return OrcRcTruncate<uint32_t>(1000 * controller.bitRate_ / static_cast<double>(NominalFrameRateX100(controller)));
}

bool OrcRcLaIsOversized(const OrcRcLookahead& controller, uint32_t bits) {
  return static_cast<double>(bits * NominalFrameRateX100(controller)) > 1000 * controller.bitRate_;
}

}  // namespace orcane
