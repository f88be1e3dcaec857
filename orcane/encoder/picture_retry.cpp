/*
 * Holds each coded picture against the buffer, the decode-cost bucket and the size limits, and
 * makes it coarser while a check objects and something is left to change. The constructor settles
 * which checks apply. BeforeFirstPass then adjusts the QP, WantsAnotherPass weighs the result of
 * each pass, and AfterLastPass books the final cost. The checks act through shared state: the
 * picture's QP and its qpModulation, and the job's skipAll and meansOnly.
 */
#include "orcane/encoder/picture_retry.h"

#include <algorithm>
#include <cmath>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

// Enough to walk through every QP and every step of the decode-cost control.
constexpr int kMaxPasses = 96;

constexpr int kFirstIdrMaxQp = 28;
constexpr int kFirstIdrMaxQpStep = 3;
constexpr int kSizeLimitMaxQp = 50;

bool HasSchedule(const OrcRcCpbModel& buffer, int index) {
  return buffer.scheduleCapBits_[index] > 0 && buffer.scheduleWindowTicks_[index] > 0;
}

// How a picture's bits follow its QP: the residual falls a little faster than the step size grows, the rest slower.
struct SizeModel {
  int qp;
  uint32_t bits;
  uint32_t residualBits;
  double syntaxExponent;

  // With a ratio of one half, 8000 residual bits out of 10000 shrink to about 3730, and the other
  // 2000 to about 1410 at exponent 0.5. `residualBits` must not exceed `bits`, or the unsigned
  // difference wraps.
  double BitsAt(int otherQp) const {
    constexpr double kResidualExponent = 1.1;
    const double ratio = OrcRcLaQpToQscale(qp) / OrcRcLaQpToQscale(otherQp);
    return std::pow(ratio, kResidualExponent) * residualBits + std::pow(ratio, syntaxExponent) * (bits - residualBits);
  }

  // The lowest QP above the present one that is expected to stay under `limit`, but no more than `maxQp`.
  int QpFor(double limit, int maxQp) const {
    // The result is at least one step up, even if `maxQp` is already reached, so that a retry
    // never repeats the same QP.
    int result = qp + 1;
    while (result < maxQp && BitsAt(result) >= limit) ++result;
    return result;
  }
};

}  // namespace

OrcEncRetry::OrcEncRetry(const OrcEncoderSettings& settings, const OrcEncLimits& limits, OrcEncPictureJob& job)
    : settings_(settings),
      limits_(limits),
      job_(job),
      picture_(*job.picture),
      entry_(limits.plan ? limits.plan->Entry(job.picture->displayOdrIdx) : nullptr) {
  // The size check stands apart from `reencode`; the checks below need that setting.
  checksSize_ = job.IsSizeLimited() && limits.guard;
  if (!settings.reencode) return;
  if (settings.bufferChecks && limits.buffer && (!limits.plan || (entry_ && entry_->revisit))) {
    // The schedules take the place of the plain buffer check; the two never run together.
    checksSchedules_ = HasSchedule(*limits.buffer, 0) && (!limits.plan || limits.plan->scheduleChecks);
    checksBuffer_ = !checksSchedules_;
  }
  checksBucket_ = settings.decodeCostControl && limits.bucket && limits.bucket->enabled;
  checksFirstIdr_ = limits.controller && picture_.isIdr && picture_.displayOdrIdx == 0;
}

void OrcEncRetry::BeforeFirstPass() {
  if (checksBucket_) OrcRcQpModSetBase(picture_.qpModulation, picture_.qp);
  HoldPartitions();
  if (!limits_.guard) return;
  const bool allSlicesSkipped = job_.options.skipped.count == settings_.sliceCount;
  picture_.qp = limits_.guard->GuardQp(picture_.qp, picture_.displayOdrIdx, picture_.frameRate, allSlicesSkipped);
}

// The first check that asks for a pass ends the chain, so later ones do not raise the QP again for
// the same result. The picture stands as it is after pass 96.
bool OrcEncRetry::WantsAnotherPass(const OrcEncPassSize& size) {
  if (++passes_ == kMaxPasses) return false;
  return (checksBuffer_ && OrcEncRetryCpb(size)) || (checksSchedules_ && OrcEncRetryCpbSchedule(size)) ||
         (checksBucket_ && OrcEncRetryBucket(size)) || (checksFirstIdr_ && OrcEncRetryFirstIdr(size)) ||
         (checksSize_ && OrcEncRetrySizeLimit(size));
}

// The bucket is charged once, with the cost of the pass that was kept. `hold` goes back into the
// plan entry, where HoldPartitions reads it.
void OrcEncRetry::AfterLastPass(const OrcEncPassSize& size) {
  if (settings_.decodeCostControl && limits_.bucket && limits_.bucket->IsActive()) {
    OrcLeakyBucketAdd(*limits_.bucket, BucketPicture(picture_.isReference ? size.decodeCost : kNonReferenceDecodeCost));
    if (entry_) entry_->hold = limits_.bucket->underflowNow;
  }
  if (entry_ && passes_ > 1) entry_->qp = static_cast<int8_t>(picture_.qp);
}

bool OrcEncRetry::OrcEncRetryCpb(const OrcEncPassSize& size) {
  const OrcRcCpbUnit trial = OrcRcCpbTrial(*limits_.buffer, size.bits);
  if (!OrcRcCpbUnderflows(*limits_.buffer, trial)) return false;
  // A safety margin alone is not worth an intra picture's detail.
  return RaiseQpOrSkipAll() || (trial.Margin() < 0 && KeepMeansOnly());
}

bool OrcEncRetry::OrcEncRetryCpbSchedule(const OrcEncPassSize& size) {
  const OrcRcCpbModel& buffer = *limits_.buffer;
  for (int index = 0; index < (passes_ == 1 ? kOrcMaxSchedules : 1); ++index) {
    if (!HasSchedule(buffer, index)) continue;
    // The first schedule without enough room decides, so the QP rises by one step and not by one
    // for each schedule.
    if (size.bits > OrcRcCpbFrameWindow(buffer, buffer.numFrames_, index, OrcRcCpbDirection::kBackward).room) {
      return RaiseQpOrSkipAll() || KeepMeansOnly();
    }
  }
  return false;
}

bool OrcEncRetry::OrcEncRetryBucket(const OrcEncPassSize& size) {
  if (!limits_.bucket->IsActive()) return false;
  // The budget is fixed by the first pass that gets here, so later passes aim at the same goal.
  if (!decodeBudget_) decodeBudget_ = OrcLeakyBucketBudget(*limits_.bucket, BucketPicture(size.decodeCost));
  const std::optional<uint8_t> mode =
      OrcRcQpModNextMode(picture_.qpModulation, size.decodeCost, *decodeBudget_, picture_.Type() == kSliceI);
  if (!mode) return false;
  const int qp = OrcRcQpModulate(picture_.qpModulation, *mode, picture_.qp);
  HoldPartitions();
  if (qp >= kOrcRcMaxQp) return SkipAll();
  // If the buffer has raised the QP to 34 and the mode asks for 31, it stays at 34.
  picture_.qp = std::max(OrcQpClip(qp), qpFloor_);
  return true;
}

// The controller has nothing to go by for the first picture, and may have started far too fine.
bool OrcEncRetry::OrcEncRetryFirstIdr(const OrcEncPassSize& size) {
  if (picture_.qp >= kFirstIdrMaxQp || !OrcRcLaIsOversized(*limits_.controller, size.nalBits)) return false;
  const SizeModel model = {picture_.qp, size.nalBits, size.residualBits, 0.5};
  const double limit = 0.9 * OrcRcLaOversizeLimit(*limits_.controller);
  // From QP 24, one retry goes to 27 at most and the next to 28, where this check ends.
  RaiseQp(model.QpFor(limit, std::min(picture_.qp + kFirstIdrMaxQpStep, kFirstIdrMaxQp)));
  return true;
}

bool OrcEncRetry::OrcEncRetrySizeLimit(const OrcEncPassSize& size) {
  // The sum takes 64 bits because kOrcNoBitLimit plus an eighth would wrap in 32. A limit of 8000
  // tolerates 9000, but the retry aims at 8000 again.
  const uint64_t tolerated = uint64_t{job_.bitLimit} + job_.bitLimit / 8;
  if (size.mbBits <= tolerated || picture_.qp >= limits_.guard->Ceiling()) return false;
  const SizeModel model = {picture_.qp, size.mbBits, size.residualBits, 0.4};
  RaiseQp(limits_.guard->GuardRetryQp(model.QpFor(job_.bitLimit, kSizeLimitMaxQp)));
  return true;
}

// Where the plan knows that the decoder falls behind, pictures do without small partitions from the start.
void OrcEncRetry::HoldPartitions() {
  if (checksBucket_ && entry_ && entry_->hold) picture_.qpModulation.no8x8_ = picture_.qpModulation.mb16x16Only_ = true;
}

void OrcEncRetry::RaiseQp(int qp) {
  picture_.qp = qp;
  qpFloor_ = std::max(qpFloor_, qp);
}

bool OrcEncRetry::RaiseQpOrSkipAll() {
  if (picture_.qp == kOrcRcMaxQp) return SkipAll();
  RaiseQp(picture_.qp + 1);
  return true;
}

// The exchange yields the old flag, so this is true just once for a picture; a second call reports
// that nothing is left to try.
bool OrcEncRetry::SkipAll() { return picture_.Type() != kSliceI && !std::exchange(job_.skipAll, true); }

bool OrcEncRetry::KeepMeansOnly() { return picture_.Type() == kSliceI && !std::exchange(job_.meansOnly, true); }

// The duration is in microseconds: 25 frames per second give 40000.
OrcBucketPicture OrcEncRetry::BucketPicture(uint32_t cost) const {
  return {cost, OrcRcTruncate<int32_t>(1e6 / picture_.frameRate), picture_.sliceType, picture_.displayOdrIdx};
}

}  // namespace orcane
