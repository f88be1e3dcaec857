/*
 * Relates QP to size without coding anything: a curve of two slopes turns a percentage of bits
 * into a change of the mean QP and back, and mean QPs are computed by replaying the adjustment by
 * measure over the logged frames. On top of these means, searches with a bounded number of steps
 * find the QP, the target, or the scale and delta that reach a wanted mean. OrcRcModelPlan chains
 * the two for a range of units. OrcRcModelScaleQp stores a correction in the frames' adjustments
 * and offsets, from which OrcRcModelApplyQp later derives the QPs of the next pass.
 */
#include "orcane/encoder/planning/qp_estimates.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orcane/encoder/planning/log_summary.h"

namespace orcane {
namespace {

constexpr int kMaxSearchSteps = 14;

// The rise in QP against the percentage taken off the size is steeper up to the knee than beyond it. Mostly skipped
// frames react more strongly to small changes and to every fall in QP: these count as smaller changes.
constexpr double kKneePercent = 10;
// The three values must agree: 10 percent at 0.075 gives exactly 0.75, so the two slopes meet at
// the knee. Taking off 20 percent costs 0.75 + 10 * 0.05 = 1.25 QP.
constexpr double kQpAtKnee = 0.75;
constexpr double kQpPerPercentBelowKnee = 0.075;
constexpr double kQpPerPercentAboveKnee = 0.05;
constexpr double kLargestDampedPercent = 20;
constexpr uint32_t kUndampedSkipPercent = 50;
constexpr uint32_t kMostDampingSkipPercent = 70;

// The percentage is signed, so a negative one, a growth in size, is damped however large it is.
bool IsDamped(uint32_t skipPercent, double percent) {
  return percent <= kLargestDampedPercent && skipPercent > kUndampedSkipPercent;
}

uint32_t Damping(uint32_t skipPercent) { return std::min(skipPercent, kMostDampingSkipPercent); }

// Outside 1 to 65534 there is no target, and the callers then use the plain QP.
bool HasTarget(OrcRcQpChoice choice) { return choice.target >= 1 && choice.target < UINT16_MAX; }

// The scale applies on top of the adjustment already stored, so repeated corrections multiply.
uint16_t ScaledMeasure(const OrcRcModel& log, uint32_t frame, double scale) {
  const int measure = log.measureOfFrame_[frame] + log.bitsAdjOfFrame_[frame];
  return std::min(OrcRcTruncate<uint16_t>(measure * scale), kOrcRcMaxMeasure);
}

// Without the frame's own QP offset.
int MeasuredQp(const OrcRcModel& log, OrcRcQpChoice choice, uint32_t frame, double scale) {
  const OrcRcQpOffsets offsets = {log.temporalLevelOfFrame_[frame].layer, log.qpStepPerLevel_,
                                  OrcFrameTypeIsReferenceKind(log.frameTypeOfFrame_[frame]), log.nonRefQpOffset_};
  return OrcRcQpAdjustByMeasure(choice.qp, static_cast<uint16_t>(choice.target), ScaledMeasure(log, frame, scale),
                                offsets);
}

int FrameQp(const OrcRcModel& log, OrcRcQpChoice choice, uint32_t frame) {
  // Without a target the frame's own offset is left out too.
  if (!HasTarget(choice)) return OrcQpClip(choice.qp);
  return OrcQpClip(MeasuredQp(log, choice, frame, 1.0) + log.qpOffsetOfFrame_[frame]);
}

template <class QpOfFrame>
double MeanQp(const OrcRcModel& log, OrcRcUnitRange range, QpOfFrame qpOf) {
  int64_t sum = 0;
  // The last unit is included. The range must not be empty, since the sum is divided by its count.
  for (uint32_t unit = range.first; unit <= range.last; ++unit) sum += qpOf(log.displayOdrIdxOfUnit_[unit]);
  return OrcRcRound1024(static_cast<double>(sum) / range.Count());
}

// The search for a scale at one QP delta.
class ScaleSearch {
 public:
  // FindLow and FindHigh must both have succeeded before Bisect, which averages the two ends. All
  // of it relies on the mean QP rising with the scale.
  ScaleSearch(const OrcRcModel& log, OrcRcQpChoice choice, int delta, OrcRcUnitRange range, double wanted)
      : log_(log), choice_(choice), delta_(delta), range_(range), wanted_(wanted) {}

  // Each of these two steps from `scale` on until it has its end of the bracket; false when it runs out of steps.
  bool FindLow(double scale) {
    // From 0.8 the tries are 0.8, 0.68, 0.578 and so on. A try that is still too high already sets
    // the upper end, and FindHigh then returns without a step.
    for (int step = 0; step < kMaxSearchSteps && low_ == kUnknown; ++step, scale *= 0.85f) Try(scale);
    return low_ != kUnknown;
  }
  bool FindHigh(double scale) {
    for (int step = 0; step < kMaxSearchSteps && high_ == kUnknown; ++step, scale *= 1.2f) Try(scale);
    return high_ != kUnknown;
  }

  double Bisect() {
    constexpr double kTolerance = 0.001;
    for (int step = 0; step < kMaxSearchSteps; ++step) {
      const double middle = (low_ + high_) / 2;
      if (std::abs(Try(middle) - wanted_) / wanted_ <= kTolerance) return middle;
    }
    // Frame QPs are whole numbers, so the mean moves in jumps and may never come within 0.1% of
    // the wanted one. The upper end is then taken, whose mean does not fall below it.
    return high_;
  }

 private:
  static constexpr double kUnknown = -1;

  double Try(double scale) {
    const double mean = OrcRcModelMeanScaledQp(log_, choice_, {scale, delta_}, range_);
    (mean < wanted_ ? low_ : high_) = scale;
    return mean;
  }

  const OrcRcModel& log_;
  const OrcRcQpChoice choice_;
  const int delta_;
  const OrcRcUnitRange range_;
  const double wanted_;
  double low_ = kUnknown;   // The last scale whose mean was below the wanted one,
  double high_ = kUnknown;  // and the last whose mean was not.
};

// The mean QP at which the line through the last two passes saves `fraction`, unless that is implausible.
std::optional<double> SecantQp(const OrcRcModel& log, OrcRcUnitRange range, double fraction, double current) {
  constexpr double kLargestRise = 0.3;
  constexpr double kHighestQp = 46;
  const double previous = OrcRcModelAvgPrevPassQp(log, range);
  const auto bits = static_cast<double>(OrcRcStatsSumRange(log, range.first, range.last));
  // If the last pass took 1000 bits at QP 30 and the one before 1200 at QP 28, saving a tenth
  // leads to 900 bits and QP 31.
  const double qp =
      OrcRcLerp(OrcRcRound1024((1 - fraction) * bits), bits, OrcRcModelSumBudget(log, range), current, previous);
  // A saving must raise the QP, but by no more than 30%: from 30, up to 39. Otherwise the caller
  // keeps the estimate of the curve.
  if (qp <= current || qp > kHighestQp || (qp - current) / current > kLargestRise) return std::nullopt;
  return qp;
}

}  // namespace

double OrcRcQpDeltaForChange(uint32_t skipPercent, double percent) {
  double change = std::abs(percent);
  // At 60 percent skipped, a change of 12 counts as 12 * 50 / 60 = 10 and gives 0.75 instead of
  // 0.85. From 70 percent on the factor stays at 5/7.
  if (IsDamped(skipPercent, percent)) change = change * kUndampedSkipPercent / Damping(skipPercent);
  const double delta = change < kKneePercent ? kQpPerPercentBelowKnee * change
                                             : kQpAtKnee + kQpPerPercentAboveKnee * (change - kKneePercent);
  return percent < 0 ? -delta : delta;
}

double OrcRcChangeForQpDelta(uint32_t skipPercent, double delta) {
  const double rise = std::abs(delta);
  double change =
      rise < kQpAtKnee ? rise / kQpPerPercentBelowKnee : kKneePercent + (rise - kQpAtKnee) / kQpPerPercentAboveKnee;
  if (delta < 0) change = -change;
  if (skipPercent <= kUndampedSkipPercent) return change;
  const double undamped = change * Damping(skipPercent) / kUndampedSkipPercent;
  // The inverse must pick the branch that OrcRcQpDeltaForChange took. At 60 percent skipped, a
  // rise of 0.75 gives 10, then 12, which is damped and so correct. A rise of 1.15 gives 18, then
  // 21.6, which lies past the damped part, and the result is 20.
  if (IsDamped(skipPercent, undamped)) return undamped;
  // The rises within the step that the curve takes after the largest damped change come from that change.
  return std::max(change, kLargestDampedPercent);
}

double OrcRcModelMeanAdjustedQp(const OrcRcModel& log, OrcRcQpChoice choice, OrcRcUnitRange range) {
  // A range that reaches past the log also falls back to the plain QP.
  if (!HasTarget(choice) || range.last >= log.maxNumFrames_) return OrcRcRound1024(choice.qp);
  return MeanQp(log, range, [&](uint32_t frame) { return FrameQp(log, choice, frame); });
}

double OrcRcModelMeanScaledQp(const OrcRcModel& log, OrcRcQpChoice choice, OrcRcQpCorrection correction,
                              OrcRcUnitRange range) {
  if (!HasTarget(choice)) return choice.qp;
  return MeanQp(log, range, [&](uint32_t frame) {
    // The clipping covers QP, delta and offset together, as in OrcRcModelScaleQp, but only the
    // difference from choice.qp is kept, because the measured QP already contains choice.qp. With
    // QP 30, delta 2 and offset 3 it is 5.
    const int offset = OrcQpClip(choice.qp + correction.delta + log.qpOffsetOfFrame_[frame]) - choice.qp;
    return MeasuredQp(log, choice, frame, correction.scale) + offset;
  });
}

double OrcRcModelBitsAtQp(const OrcRcModel& log, OrcRcQpChoice choice, OrcRcUnitRange range) {
  const auto bits = static_cast<double>(OrcRcStatsSumRange(log, range.first, range.last));
  const double rise = OrcRcModelMeanAdjustedQp(log, choice, range) - OrcRcModelAvgQp(log, range);
  // With few skipped frames, a rise of 1.25 QP means 20 percent less, so 1,000,000 bits become
  // 800,000. A lower QP gives a negative change and more bits.
  return bits * std::max(1 - OrcRcChangeForQpDelta(log.avgSkipPct_, rise) / 100, 0.0);
}

void OrcRcModelApplyQp(OrcRcModel& log, OrcRcQpChoice choice, OrcEncFramePlan& plan) {
  // The swap keeps the last pass's QPs as the previous ones, and the loop then overwrites the
  // other buffer. A second call without a pass in between would put planned QPs in their place.
  // The bits are copied, so the last pass's sizes stay readable.
  std::swap(log.qpOfUnit_, log.prevPassQpOfUnit_);
  std::copy(log.bitsOfUnit_.begin(), log.bitsOfUnit_.end(), log.prevPassBitsOfUnit_.begin());
  for (uint32_t i = 0; i < log.maxNumFrames_; ++i) {
    log.qpOfUnit_[i] = static_cast<int8_t>(FrameQp(log, choice, log.displayOdrIdxOfUnit_[i]));
    // By frame, so that one which the last pass did not reach gets a QP too.
    if (OrcEncPlanEntry* entry = plan.Entry(i)) entry->qp = static_cast<int8_t>(FrameQp(log, choice, i));
  }
}

void OrcRcModelScaleQp(OrcRcModel& log, OrcRcUnitRange range, OrcRcQpCorrection correction, int baseQp) {
  for (uint32_t unit = range.first; unit <= range.last; ++unit) {
    const uint32_t frame = log.displayOdrIdxOfUnit_[unit];
    // The old adjustment is read before it is replaced. A measure of 1000 adjusted by 200 and
    // scaled by 1.5 becomes 1800, so 800 is stored.
    log.bitsAdjOfFrame_[frame] = ScaledMeasure(log, frame, correction.scale) - log.measureOfFrame_[frame];
    // Clamping the sum rather than the offset keeps baseQp plus the stored offset within range.
    // The offset is relative to this baseQp, so a different base would shift the limits.
    const int qp = std::clamp(baseQp + log.qpOffsetOfFrame_[frame] + correction.delta, 0, kOrcRcMaxQp - 1);
    log.qpOffsetOfFrame_[frame] = static_cast<int8_t>(qp - baseQp);
  }
}

int OrcRcModelSearchQp(const OrcRcModel& log, OrcRcQpChoice start, double wanted, OrcRcUnitRange range) {
  constexpr int kMaxSteps = 7;
  int qp = start.qp;
  double mean = OrcRcModelMeanAdjustedQp(log, start, range);
  const int direction = wanted > mean ? +1 : -1;
  const auto fallsShort = [=](double value) { return direction > 0 ? value < wanted : value > wanted; };
  for (int step = 0; step < kMaxSteps && (direction > 0 ? qp < kOrcRcMaxQp : qp > kOrcRcMinQp); ++step) {
    const double next = OrcRcModelMeanAdjustedQp(log, {qp + direction, start.target}, range);
    // The wanted mean lies between the last two, and the nearer QP wins. Between means of 30 and
    // 31 the midpoint is 30.5: a wanted 30.7 takes the step, 30.3 does not.
    if (!fallsShort(next)) return fallsShort((mean + next) / 2) ? qp + direction : qp;
    qp += direction;
    mean = next;
  }
  return qp;
}

int OrcRcModelTargetForAvgQp(const OrcRcModel& log, int qp, double wanted) {
  constexpr int kFirstTarget = 1000;
  constexpr int kMaxShrinks = 29;
  constexpr int kMaxGrowths = 19;
  constexpr double kTolerance = 1.0 / 30;
  const auto meanAt = [&](int target) { return OrcRcModelMeanAdjustedQp(log, {qp, target}, log.AllUnits()); };

  int low = kFirstTarget;
  int high = kFirstTarget;
  // A larger target lowers the mean QP. The end that does not move stays at 1000, already on the
  // right side of the wanted mean.
  const bool shrink = meanAt(kFirstTarget) <= wanted;
  int& moving = shrink ? low : high;
  for (int steps = shrink ? kMaxShrinks : kMaxGrowths;; --steps) {
    // Nineteen growths end below 32,000, so the target stays under UINT16_MAX, where it would
    // count as none.
    if (steps == 0) return kOrcRcNoTarget;
    moving = static_cast<int>(moving * (shrink ? 0.8 : 1.2));
    if (shrink ? meanAt(low) >= wanted : meanAt(high) <= wanted) break;
  }

  int middle = kOrcRcNoTarget;
  for (int step = 0; step < kMaxSearchSteps; ++step) {
    middle = (low + high) / 2;
    const double mean = meanAt(middle);
    // Within a thirtieth of a QP is close enough. If no step gets there, the last middle is
    // returned.
    if (std::abs(mean - wanted) <= kTolerance) break;
    (mean > wanted ? low : high) = middle;
  }
  return middle;
}

std::optional<OrcRcQpCorrection> OrcRcModelSearchScale(const OrcRcModel& log, OrcRcQpChoice choice,
                                                       OrcRcUnitRange range, double current, double wanted) {
  constexpr int kLowestQp = 10;
  constexpr int kHighestQp = 45;
  // Without a target the mean ignores scale and delta, so each round steps the same way until the
  // range is left and nothing is returned.
  for (int delta = 0; choice.qp + delta >= kLowestQp && choice.qp + delta <= kHighestQp;) {
    ScaleSearch search(log, choice, delta, range, wanted);
    // For a wanted 33 at a current 30 the searches start at 0.88 and 1.32. If no scale gets below
    // the wanted mean, the delta must fall; if none reaches it, the delta must rise.
    const int step = !search.FindLow(wanted * 0.8f / current) ? -1 : !search.FindHigh(wanted * 1.2f / current) ? +1 : 0;
    if (step == 0) return OrcRcQpCorrection{search.Bisect(), delta};
    // Turning round would lead back to a delta that has already failed.
    if (step * delta < 0) break;
    delta += step;
  }
  return std::nullopt;
}

OrcRcQpCorrection OrcRcModelPlan(OrcRcModel& log, OrcRcQpChoice choice, OrcRcUnitRange range, double fraction,
                                 uint32_t passes) {
  constexpr OrcRcQpCorrection kOneStepUp = {.delta = 1};
  const double percent = 100 * fraction;
  const double current = OrcRcModelAvgQp(log, range);
  double wanted = current + OrcRcQpDeltaForChange(log.avgSkipPct_, percent);
  // The line needs two planned passes in the log; where it is implausible, the curve's estimate
  // stands.
  if (log.planMode_ == 0 && passes > 1) wanted = SecantQp(log, range, fraction, current).value_or(wanted);
  wanted = OrcRcClampMeanQp(wanted);

  const double overall = OrcRcModelAvgQp(log, log.AllUnits());
  // Set even if no correction follows, and read by the planner as a dead end. A mean of 47 sets it
  // when 5 percent or more must go, a mean of 49 in any case.
  if (overall > 46 && (percent >= 5 || overall >= 49)) log.fPlanTooHigh_ = true;
  // The clamp or a fraction of zero or less can leave nothing to raise.
  if (wanted <= current) return {};
  return OrcRcModelSearchScale(log, choice, range, current, wanted).value_or(kOneStepUp);
}

}  // namespace orcane
