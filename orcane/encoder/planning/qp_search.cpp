#include "orcane/encoder/planning/qp_search.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "orcane/encoder/planning/qp_estimates.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

int Rounded(double value) { return OrcRcTruncate<int16_t>(value + 0.5); }

void UpdateBounds(OrcRcQpState& state) {
  const OrcRcQpPoint& a = state.passA_;
  const OrcRcQpPoint& b = state.passB_;
  if (a.error < 0) {
    state.qpHigh_ = b.error <= 0 && a.error < b.error ? b.qp : a.qp;
    if (b.error > 0) state.qpLow_ = b.qp;
  } else {
    state.qpLow_ = b.error >= 0 && a.error > b.error ? b.qp : a.qp;
    if (b.error < 0) state.qpHigh_ = b.qp;
  }
}

// Keeps the two of three points that lie nearest to the goal, and on both sides of it if any do.
void KeepBestTwo(OrcRcQpPoint& a, OrcRcQpPoint& b, const OrcRcQpPoint& pass) {
  if (a.MissesLike(b)) {
    if (pass.MissesLike(b) || !a.IsNearerThan(b)) a = b;
    b = pass;
    return;
  }
  if (pass.MissesLike(b)) std::swap(a, b);
  if (!a.IsNearerThan(pass)) a = pass;
}

double ErrorFreeAvgQp(const OrcRcQpState& state) {
  return OrcRcLerp(0, state.passA_.error, state.passB_.error, state.passA_.avgQp, state.passB_.avgQp);
}

// Of the QPs around `qp` that can have the `wanted` mean, the one that moves the target least.
std::optional<OrcRcQpChoice> SteadiestChoice(const OrcRcModel& log, int qp, double wanted) {
  constexpr int kReach = 10;
  const auto move = [&](int target) { return std::abs(target - log.qpState_.measureTarget_); };
  OrcRcQpChoice best = {qp, OrcRcModelTargetForAvgQp(log, qp, wanted)};
  if (best.target < 1) return std::nullopt;
  for (int other = std::max(qp - kReach, 1); other <= std::min(qp + kReach, kOrcRcMaxQp - 1); ++other) {
    const int target = OrcRcModelTargetForAvgQp(log, other, wanted);
    if (target > 0 && move(target) < move(best.target)) best = {other, target};
  }
  return best;
}

int QpBetweenBounds(const OrcRcModel& log) {
  constexpr double kLargeError = 12;
  const OrcRcQpState& state = log.qpState_;
  if (state.qpNext_ != kOrcRcNoQp) return kOrcRcNoQp;

  const OrcRcQpPoint& newer = state.passB_;
  const int room = state.qpHigh_ - state.qpLow_;
  if (room >= 3) {
    const double wanted = ErrorFreeAvgQp(state);
    const int qp =
        OrcRcModelSearchQp(log, {Rounded(OrcRcClampMeanQp(wanted)), state.measureTarget_}, wanted, log.AllUnits());
    return qp != newer.qp ? qp : newer.error > 0 ? qp + 1 : qp - 1;
  }
  if (room == 2) return state.qpHigh_ - 1;
  if (state.passA_.MissesLike(newer) && std::abs(newer.error) > kLargeError && state.passQp_ > kOrcRcMinQp) {
    return newer.error < 0 ? state.passQp_ - 1 : state.passQp_ + 1;
  }
  return room == 1 ? kOrcRcNoQp : state.passQp_;
}

int UntriedQp(const OrcRcQpState& state, int qp) {
  qp = std::min(std::max(qp, state.qpLow_), state.qpHigh_);
  return qp == state.passA_.qp || qp == state.passB_.qp ? kOrcRcNoQp : qp;
}

OrcRcQpChoice ChoiceFromScratch(OrcRcModel& log, double error, double avgQp) {
  OrcRcQpState& state = log.qpState_;
  const double wanted = OrcRcClampMeanQp(avgQp + OrcRcQpDeltaForChange(log.avgSkipPct_, error));
  OrcRcQpChoice choice = {Rounded(wanted), state.measureTarget_};
  if (choice.target > 0) {
    const std::optional<OrcRcQpChoice> steadiest = SteadiestChoice(log, choice.qp, wanted);
    if (!steadiest) return choice;
    choice = *steadiest;
  }
  state.searchQp_ = choice.qp;
  state.searchTarget_ = choice.target;
  return {UntriedQp(state, choice.qp), choice.target};
}

OrcRcQpChoice ChoiceFromPoints(OrcRcModel& log) {
  OrcRcQpState& state = log.qpState_;
  UpdateBounds(state);
  const OrcRcQpChoice choice = {UntriedQp(state, QpBetweenBounds(log)), state.measureTarget_};
  if (choice.qp == kOrcRcNoQp || state.numPasses_ <= 1 || choice.target <= 0) return choice;
  return SteadiestChoice(log, choice.qp, OrcRcClampMeanQp(ErrorFreeAvgQp(state))).value_or(choice);
}

}  // namespace

bool OrcRcQpTrack(OrcRcQpState& state, double error, double avgQp, bool shift) {
  OrcRcQpPoint& a = state.passA_;
  OrcRcQpPoint& b = state.passB_;
  const OrcRcQpPoint pass = {state.passQp_, state.measureTarget_, avgQp, error};
  if (!a.IsSet() || shift) {
    a = std::exchange(b, pass);
  } else {
    KeepBestTwo(a, b, pass);
    UpdateBounds(state);
  }

  state.qpNext_ = kOrcRcNoQp;
  if (avgQp == a.avgQp || avgQp == b.avgQp) return true;
  if (pass.qp == a.qp || pass.qp == b.qp) return false;
  state.passQp_ = state.qpNext_ = a.IsNearerThan(b) ? a.qp : b.qp;
  return true;
}

int OrcRcModelTargetForTrackedQp(const OrcRcModel& log, int qp) {
  return OrcRcModelTargetForAvgQp(log, qp, OrcRcClampMeanQp(ErrorFreeAvgQp(log.qpState_)));
}

void OrcRcModelQpForTarget(OrcRcModel& log, double error, double avgQp, bool fromScratch) {
  OrcRcQpState& state = log.qpState_;
  const OrcRcQpChoice choice =
      fromScratch || !state.passA_.IsSet() ? ChoiceFromScratch(log, error, avgQp) : ChoiceFromPoints(log);
  state.passQp_ = choice.qp;
  if (choice.qp != kOrcRcNoQp) state.measureTarget_ = choice.target;
}

int OrcRcModelTargetForQp(const OrcRcModel& log, double error, int target, double avgQp) {
  const OrcRcQpState& state = log.qpState_;
  const OrcRcQpPoint& a = state.passA_;
  const OrcRcQpPoint& b = state.passB_;
  const bool hasSlope = a.IsSet() && a.error != b.error;
  int next = hasSlope
                 ? OrcRcModelTargetForTrackedQp(log, state.passQp_)
                 : OrcRcModelTargetForAvgQp(log, state.passQp_, avgQp + OrcRcQpDeltaForChange(log.avgSkipPct_, error));
  if (next <= 0) {
    next = hasSlope && a.target > 0 && a.target != b.target
               ? Rounded(OrcRcLerp(0, a.error, b.error, a.target, b.target))
               : target - Rounded(2 * target * error / 100);
  }
  next = std::min<int>(next, INT16_MAX);
  const auto repeats = [&](const OrcRcQpPoint& point) { return next == point.target && state.passQp_ == point.qp; };
  return next < 0 || repeats(a) || repeats(b) ? kOrcRcNoTarget : next;
}

}  // namespace orcane
