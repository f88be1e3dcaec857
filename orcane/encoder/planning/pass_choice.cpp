/*
 * Chooses the QP and the measure target of the next planning pass from how far the last one
 * missed, and decides whether another is needed. OrcEncPlanStartQp sets the first QP; after that,
 * OrcEncPlanWeighUnderflows judges the buffer, OrcEncPlanUpdateQp moves the QP of the whole run,
 * and OrcEncPlanRepairUnderflows coarsens single ranges. They share the QP state in the rate log,
 * the list of underflows and the progress record, whose `repairCount` marks the change from search
 * to repair. Deviations are in percent, positive when too many bits were spent.
 */
#include "orcane/encoder/planning/pass_choice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orcane/encoder/planning/log_summary.h"
#include "orcane/encoder/planning/plan_marks.h"
#include "orcane/encoder/planning/qp_estimates.h"
#include "orcane/encoder/planning/qp_search.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

double FromX1024(uint32_t value) { return OrcRcRound1024(value / 1024.0); }

// A repair already under way keeps its count.
void StartRepair(OrcEncPlanProgress& progress) { progress.repairCount = std::max(progress.repairCount, 1u); }

// Chooses a new QP. When there is none, returns to the best one so far, and to its deviation.
void SearchQp(OrcEncLookahead& lookahead, OrcEncPassMiss& miss, double avgQp) {
  constexpr double kFarOff = 35;
  OrcRcQpState& state = lookahead.rateLog.qpState_;
  // Two tries that miss alike do not enclose the goal, so when the miss is large the search does
  // not build on them.
  const bool farOnOneSide = std::abs(miss.deviation) > kFarOff && state.passA_.MissesLike(state.passB_);
  const bool fromScratch = miss.underflowDepth || farOnOneSide || lookahead.refine;
  OrcRcModelQpForTarget(lookahead.rateLog, miss.deviation, avgQp, fromScratch);

  lookahead.progress.outOfQps = state.passQp_ == kOrcRcNoQp;
  if (!lookahead.progress.outOfQps) return;
  if (miss.underflowDepth) {
    // With an underflow, the search goes back to its own last QP and target, not to the try with
    // the smaller error.
    state.passQp_ = state.searchQp_;
    state.measureTarget_ = state.searchTarget_;
    return;
  }
  // After the swap, `passB_` is the nearer try. Its error replaces the caller's deviation, so the
  // fine step by target starts from the QP that is really used.
  if (state.passA_.IsSet() && state.passA_.IsNearerThan(state.passB_)) std::swap(state.passA_, state.passB_);
  state.passQp_ = state.passB_.qp;
  miss.deviation = state.passB_.error;
}

// What the range needs, and of the rest up to a half: the more the deeper the underflow.
double ShareToSave(const OrcEncLookahead& lookahead, const OrcRcCpbRange& range) {
  constexpr int64_t kTicksPerStep = kOrcRcTicksPerSecond / 5;
  // A margin of half a second below zero makes 2 steps of a fifth of a second. Less than one step
  // either way gives 0, and only a clearly positive margin returns early.
  const int64_t steps = -range.worstMargin / kTicksPerStep;
  if (steps < 0) return 0;
  const auto need = static_cast<uint64_t>(OrcRcCpbIntervalBits(*lookahead.buffer, range));
  const uint64_t bits = OrcRcStatsSumRange(lookahead.rateLog, range.first, range.last);
  // This also catches a range without bits, which would divide by zero below.
  if (need >= bits) return 1;
  const uint64_t half = (bits - need) / 2;
  // Each step adds half of what remains of `half`. With 1000 bits, a need of 200 and 2 steps, it
  // is 200 + 400 - 100 = 500, a share of 0.5. Shifting a 64-bit value by more than 63 is
  // undefined, hence the cap.
  return static_cast<double>(need + half - (half >> std::min<int64_t>(steps, 63))) / static_cast<double>(bits);
}

double OrcEncLookaheadMinShare(double share) { return OrcRcRound1024(std::max(share, 0.035)); }

// True when the range is short, or is estimated to take more bits at its new QPs than it took.
bool RepairRange(OrcEncLookahead& lookahead, const OrcRcCpbRange& range) {
  constexpr uint32_t kLongestShortRange = 5;
  OrcRcModel& log = lookahead.rateLog;
  const OrcRcQpChoice choice = {log.qpState_.passQp_, log.qpState_.measureTarget_};
  if (range.Count() <= kLongestShortRange) {
    // A few units are too little to plan for; they just go up by one QP.
    OrcRcModelScaleQp(log, range, {.delta = 1}, choice.qp);
    return true;
  }
  const double share = std::min(OrcEncLookaheadMinShare(ShareToSave(lookahead, range)), 1.0);
  OrcRcModelScaleQp(log, range, OrcRcModelPlan(log, choice, range, share, log.qpState_.numPasses_), choice.qp);
  const auto bits = static_cast<double>(OrcRcStatsSumRange(log, range.first, range.last));
  return bits < OrcRcModelBitsAtQp(log, choice, range);
}

// The repair begins once the rate as a whole is about right, or cannot be made so.
void ConsiderRepair(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings, OrcEncPassMiss& miss) {
  OrcEncPlanProgress& progress = lookahead.progress;
  const double deviation = miss.deviation;
  std::optional<double>& depth = miss.underflowDepth;
  // An underflow no deeper than the excess of the whole run is left to the rate search: a depth of
  // 8 is dropped at a deviation of 10, but kept at 3. An empty depth compares as less than 0.0, so
  // it fails both tests.
  if (depth > 0.0 && depth <= deviation) depth.reset();
  if (depth > 0.0 && !progress.outOfQps) {
    // The flag outlasts this call: later, once the depth is gone or the QPs have run out, it lets
    // the repair begin.
    progress.stop = true;
    return;
  }
  const bool searchIsOver = progress.stop && (!depth || progress.outOfQps);
  // Mode 1 wants the rate within 5 percent on both sides; mode 0 accepts up to 20 percent too
  // little.
  const bool nearEnough = deviation < 5 && ((settings.planUnderflowMode == 1 && deviation > -5) ||
                                            (settings.planUnderflowMode == 0 && deviation > -20));
  // At the lowest QP the run cannot spend more, so waiting for a better rate would be useless.
  const bool cannotGrow = lookahead.rateLog.qpState_.passQp_ <= kOrcRcMinQp && deviation < -5;
  if (searchIsOver || nearEnough || cannotGrow) StartRepair(progress);
}

}  // namespace

double OrcEncPlanRateDeviation(const OrcRcModel& log, const OrcEncoderSettings& settings, uint64_t extraBits) {
  // The buffer's length stands in as the duration of a run of one frame.
  const auto bufferMs = OrcRcTruncate<int64_t>(settings.cpbSeconds * 1000);
  return static_cast<double>(OrcRcModelRateDeviation(log, settings.bitRate, bufferMs, extraBits)) * 0.001;
}

void OrcEncPlanStartQp(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings) {
  OrcRcModel& log = lookahead.rateLog;
  OrcRcQpState& state = log.qpState_;
  // The target starts at the measure that seven in ten frames do not exceed.
  if (lookahead.planTargetSet) state.measureTarget_ = state.searchTarget_ = std::min<int>(log.measureP70_, INT16_MAX);
  state.passQp_ = OrcQpClip(static_cast<int8_t>(settings.qp));
  if (settings.rcMode == OrcRcMode::kFixedQp) return;

  // Where the controller made its busy frames coarser than the rest, a steady QP can be finer than its average.
  const double average = FromX1024(log.avgQpX1024_);
  const double busyExcess = std::max(FromX1024(log.avgWeightedQpX1024_) - average, 0.0);
  // An average of 30, a weighted one of 33 and a rate 10 percent too high give 30 - 2 + 1 = 29.
  const double steady = average - OrcRcRound1024(busyExcess / 1.5) + OrcEncPlanRateDeviation(log, settings) / 10;
  const double wanted = OrcRcClampMeanQp(steady);
  state.passQp_ = static_cast<int>(wanted + 0.5);
  if (lookahead.planTargetSet) {
    state.passQp_ = OrcRcModelSearchQp(log, {state.passQp_, state.measureTarget_}, wanted, log.AllUnits());
  }
}

OrcPassState OrcEncPlanUpdateQp(OrcEncLookahead& lookahead, const OrcEncPassMiss& passMiss) {
  OrcRcModel& log = lookahead.rateLog;
  OrcRcQpState& state = log.qpState_;
  OrcEncPassMiss miss = passMiss;
  const bool rateOnly = !miss.underflowDepth;
  const bool arrived = rateOnly && OrcEncPlanWithin5(miss.deviation);
  const bool atLimit = (state.passQp_ >= kOrcEncPlanHighQp && miss.deviation > 5) ||
                       (state.passQp_ <= kOrcRcMinQp && miss.deviation < -5);
  // A rate slightly too high is good enough. One slightly too low goes on, to get a finer QP or
  // target before the last line ends the search.
  if ((rateOnly && atLimit) || (arrived && miss.deviation > 0)) return OrcPassState::kFinished;

  const double avgQp = FromX1024(log.avgQpX1024_);
  if (!OrcRcQpTrack(state, miss.deviation, avgQp, !rateOnly)) {
    if (!lookahead.bufferCheckOn) return OrcPassState::kFinished;
    // The QP search has failed, but the buffer still has to be served, so single ranges are
    // repaired instead.
    StartRepair(lookahead.progress);
  }
  // The depth counts as further excess: a deviation of -3 with a depth of 8 is treated as 5 too
  // much, which calls for a coarser QP although the rate is low.
  miss.deviation += miss.underflowDepth.value_or(0);
  if (!lookahead.progress.outOfQps || lookahead.refine) SearchQp(lookahead, miss, avgQp);

  // Between two whole QPs, the target makes the fine steps.
  if (lookahead.progress.outOfQps && rateOnly) {
    if (!lookahead.planTargetSet) return OrcPassState::kFinished;
    const int target = OrcRcModelTargetForQp(log, miss.deviation, state.measureTarget_, avgQp);
    if (target < 1) return OrcPassState::kFinished;
    state.measureTarget_ = target;
  }
  // Old skip marks must go first; they are set anew only when there is a total of bits to meet.
  OrcEncPlanClear(lookahead.plan, &OrcEncPlanEntry::skip);
  if (lookahead.progress.bitsTarget != 0) OrcEncPlanSkipNonRefB(lookahead);
  return arrived ? OrcPassState::kFinished : OrcPassState::kRecode;
}

OrcPassState OrcEncPlanRepairUnderflows(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings) {
  constexpr uint32_t kMaxRepairsBeforeDecodeCost = 3;
  // StartRepair leaves the count at 1, so the first repair counts 2. With the decode-cost control,
  // the third one, at 4, is the last.
  const uint32_t repairs = ++lookahead.progress.repairCount;
  bool changed = false;
  // The compound assignment does not short-circuit, so each range is adjusted even after one has
  // reported a change.
  for (const OrcRcCpbRange& range : lookahead.underflows) changed |= RepairRange(lookahead, range);

  const bool slight = OrcEncPlanUnderflowMin(lookahead.underflows) > kOrcSlightUnderflowTicks;
  const bool outOfPasses = settings.decodeCostControl && repairs > kMaxRepairsBeforeDecodeCost;
  if (!changed || slight || outOfPasses) return OrcPassState::kFinished;
  OrcEncPlanMarkIntervals(lookahead, false);
  return OrcPassState::kRepair;
}

// True means that there is work left, on the buffer or on the rate. `miss` may lose its depth on
// the way, which turns the case into a plain rate miss.
bool OrcEncPlanWeighUnderflows(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings, OrcEncPassMiss& miss) {
  OrcEncPlanProgress& progress = lookahead.progress;
  if (!lookahead.underflows.empty()) {
    if (!progress.Repairing()) ConsiderRepair(lookahead, settings, miss);
    return true;
  }
  // The further check waits until the rate is close or a repair is running; before that, the QPs
  // will still move as a whole.
  const bool checksSegments =
      lookahead.intraOverrunCheck && (OrcEncPlanWithin5(miss.deviation) || progress.Repairing());
  if (checksSegments && OrcRcCpbAddUnderflow(*lookahead.buffer, lookahead.underflows) == OrcOk &&
      !lookahead.underflows.empty()) {
    StartRepair(progress);
    return true;
  }
  // With no underflow left, only an unfinished rate search calls for more.
  return !progress.Repairing() && !progress.stop;
}

}  // namespace orcane
