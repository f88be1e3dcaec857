/*
 * Reads the log of the finished pass and leaves the decision about the next one in the lookahead.
 * Run is the single path: Begin or Continue proposes a state, the limits, the closing pass and the
 * decoding cost may replace it, and then QPs, budgets and marks are written. The steps pass the
 * decision on through state_, miss_ and quick_, which live for one call; what must outlast the
 * call is changed in place through the references to the lookahead.
 */
#include "orcane/encoder/planning/planner.h"

#include <algorithm>
#include <cmath>

#include "orcane/encoder/planning/log_summary.h"
#include "orcane/encoder/planning/pass_choice.h"
#include "orcane/encoder/planning/plan_marks.h"
#include "orcane/encoder/planning/qp_estimates.h"
#include "orcane/encoder/planning/type_plan.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

using State = OrcPassState;

// The measuring pass followed no plan, and counts as far too large.
constexpr double kUnplannedDeviation = 10000;

// The making of one plan. Each step may overrule those before it.
class Planner {
 public:
  // The members are initialized in the order of their declaration: passesLeft_ and
  // LastPassIsIncomplete() read passes_, and the latter also needs the skip marks and passState
  // before this run overwrites them.
  Planner(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings)
      : lookahead_(lookahead),
        settings_(settings),
        log_(lookahead.rateLog),
        plan_(lookahead.plan),
        progress_(lookahead.progress),
        passes_(log_.qpState_.numPasses_),
        passesLeft_(settings.passCount - static_cast<int>(passes_)),
        lastPassIsIncomplete_(LastPassIsIncomplete()),
        quick_(settings.planScheduleSeries) {}

  OrcStatus Run() {
    ORC_TRY(passes_ == 0 ? Begin() : Continue());
    if (passes_ == 1 && settings_.sceneCutKeys > 0) OrcEncPlanSceneCutTypes(log_);
    ApplyLimits();
    // This has to follow ApplyLimits, which may finish the search: a finished state counts as the
    // last chance even with three passes left.
    if (lookahead_.bufferCheckOn && HasUnderflows() && passesLeft_ > 0 && IsLastChance()) PlanClosingPass();
    if (lookahead_.bucket) ConsiderDecodeCost();

    // Also a run that ends at once needs a plan, should its level ask for one more pass.
    if (state_ != State::kFinished || passes_ == 0) WritePlan();
    // The next pass is the last one here, or there is no rate to search for, so it must be a full
    // one.
    if (!lookahead_.bufferCheckOn && (passesLeft_ == 1 || settings_.bitRate == 0)) quick_ = false;
    // The budgets come before the marks, because they need scheduleState as it was for the
    // finished pass, and UpdateMarks replaces it.
    UpdateBudgets();
    UpdateMarks();
    ++log_.qpState_.numPasses_;
    lookahead_.passState = state_;
    return OrcOk;
  }

 private:
  bool HasUnderflows() const { return !lookahead_.underflows.empty(); }
  bool IsLastChance() const { return passesLeft_ <= 1 || state_ == State::kFinished; }

  // It coded nothing, or it left out frames whose earlier coding leans on other references.
  bool LastPassIsIncomplete() const {
    if (passes_ == 0) return log_.fPlanned_;
    // A repair also skips groups, but only a kRecode pass with skipped frames counts as
    // incomplete.
    return lookahead_.passState == State::kRecode && std::ranges::any_of(plan_.entries, &OrcEncPlanEntry::skip);
  }

  OrcStatus Begin() {
    ORC_TRY(plan_.entries.AllocateCleared(plan_.entryCount));
    plan_.planMode = settings_.planMode;
    if (settings_.planFrameTypes == 1 && settings_.sceneCutKeys > 0 && !log_.measure2OfFrame_.empty()) {
      OrcEncPlanRedoFrameTypes(lookahead_);
      OrcEncPlanRedoMotion(lookahead_, settings_);
    }
    OrcRcModelSummarize(log_);
    OrcEncPlanStartQp(lookahead_, settings_);
    // Being above 5, this lets IsAtDeadEnd stop the search at once if the start QP is already over
    // kOrcEncPlanHighQp.
    miss_.deviation = kUnplannedDeviation;
    state_ = State::kRecode;
    return OrcOk;
  }

  OrcStatus Continue() {
    OrcRcModelSummarize(log_);
    // Cleared even when no scan follows, so that HasUnderflows never answers for an older pass.
    lookahead_.underflows.clear();
    if (lookahead_.bufferCheckOn && lookahead_.frameCapacity > 1) {
      const bool bySchedule = settings_.scheduleChecks && settings_.scheduleCount > 0;
      ORC_TRY(OrcRcCpbScan(*lookahead_.buffer, log_, bySchedule, lookahead_.underflows));
    }
    // With no rate to meet, state_ keeps its initial kFinished.
    if (settings_.bitRate == 0) return OrcOk;

    // A target set by SteerSeries in an earlier call takes the place of the bit rate. Its
    // deviation comes in thousandths: 12500 becomes 12.5 percent.
    miss_.deviation = progress_.bitsTarget != 0
                          ? static_cast<double>(OrcRcModelBitsDeviation(log_, progress_.bitsTarget)) * 0.001
                          : OrcEncPlanRateDeviation(log_, settings_, BitsThatRepairWillSave());
    if (!lookahead_.bufferCheckOn) {
      SteerSeries();
    } else if (!OrcEncPlanWeighUnderflows(lookahead_, settings_, miss_)) {
      return OrcOk;
    }
    state_ = progress_.Repairing() ? OrcEncPlanRepairUnderflows(lookahead_, settings_)
                                   : OrcEncPlanUpdateQp(lookahead_, miss_);
    return OrcOk;
  }

  uint64_t BitsThatRepairWillSave() const {
    if (settings_.planUnderflowMode != 1 || progress_.Repairing() || !HasUnderflows()) return 0;
    const int64_t bits = OrcRcCpbTicksToBits(*lookahead_.buffer, OrcEncPlanUnderflowSum(lookahead_.underflows));
    // Clamped before the cast, as a negative value would wrap to a huge one. An eighth is added:
    // 8000 bits count as 9000.
    return static_cast<uint64_t>(std::max<int64_t>(bits, 0)) * 9 / 8;
  }

  // Near the rate, the size of the reference frames stands for that of all; nearer still, the quick passes end.
  // The more macroblocks are skipped, the nearer it must be. The tolerances are in 1/1024 percent.
  void SteerSeries() {
    const auto skipped = static_cast<int>(log_.avgSkipPct_);
    const int distance = OrcRcTruncate<int>(1024 * std::abs(miss_.deviation));
    if (settings_.planBitsTarget == 1 && lookahead_.scheduleState) {
      // The tolerance is 36% up to 65 skipped and 10% from 90 on; at 80 it is 20890, about 20.4%.
      // Beyond it the next pass is measured against the bit rate again.
      if (distance > OrcEncPlanInterpolate(skipped, 65, 90, 10 * 1024, 36 * 1024)) {
        progress_.bitsTarget = 0;
      } else if (progress_.bitsTarget == 0) {
        // A pass 15% too large with 1,150,000 reference bits gives a target of 1,000,000. The
        // deviation is at most 36% here, so the divisor stays well above zero.
        progress_.bitsTarget =
            static_cast<int64_t>(static_cast<double>(log_.sumRefBits_) * 100 / (100 + miss_.deviation));
      }
    }
    // At 70 skipped the limit is 12800, or 12.5%.
    if (distance < OrcEncPlanInterpolate(skipped, 50, 90, 5 * 1024, 20 * 1024)) quick_ = false;
  }

  void ApplyLimits() {
    constexpr double kToleranceAfterSeries = 7.5;
    const bool afterSeries = settings_.planScheduleSeries && !lookahead_.scheduleState;
    if (passesLeft_ <= 0) {
      state_ = State::kFinished;
    } else if (afterSeries && state_ != State::kFinished && !HasUnderflows()) {
      // With the buffer check on, a full pass without underflows is good enough at any deviation.
      const bool again = !lookahead_.bufferCheckOn && std::abs(miss_.deviation) >= kToleranceAfterSeries;
      state_ = again ? State::kRecode : State::kFinished;
      quick_ = false;
    }
    if (state_ == State::kFinished && lookahead_.scheduleState && !lookahead_.bufferCheckOn) AskForFullPass();
    // The order of these last checks matters: a dead end cancels the full pass requested above,
    // but an incomplete pass still gets its full one below, even with no passes left.
    if (IsAtDeadEnd()) state_ = State::kFinished;
    if (state_ == State::kFinished && lastPassIsIncomplete_) AskForFullPass();
  }

  void AskForFullPass() {
    state_ = State::kRecode;
    quick_ = false;
  }

  bool IsAtDeadEnd() const {
    if (settings_.bitRate == 0 || miss_.underflowDepth) return false;
    const int qp = log_.qpState_.passQp_;
    // QP is at one end of its range and the size still misses by over 5% on the side that only a
    // further move could mend. OrcRcModelPlan sets fPlanTooHigh_.
    return (qp > kOrcEncPlanHighQp && miss_.deviation > 5) ||
           (qp < kOrcRcMinQp && miss_.deviation < -5 && !HasUnderflows()) || log_.fPlanTooHigh_;
  }

  void PlanClosingPass() {
    state_ = State::kClosing;
    const bool deep = OrcEncPlanUnderflowMin(lookahead_.underflows) < kOrcSlightUnderflowTicks;
    if (deep && settings_.bufferChecks && passesLeft_ <= 1 && !settings_.planKeepIntra)
      OrcEncPlanIntervalsToP(lookahead_);
    OrcEncPlanMarkIntervals(lookahead_, true);
  }

  void ConsiderDecodeCost() {
    if (lookahead_.decodeCostPassPlanned) {
      // The flag outlives this call, so there is one such pass at most, and nothing follows it.
      state_ = State::kFinished;
    } else if (IsLastChance() && lookahead_.bucket->underflow) {
      state_ = State::kDecodeCost;
      lookahead_.decodeCostPassPlanned = true;
      // Undoes the marks that PlanClosingPass may have set just before.
      CodeEveryFrame();
    }
  }

  void CodeEveryFrame() {
    OrcEncPlanClear(plan_, &OrcEncPlanEntry::skip);
    OrcEncPlanClear(plan_, &OrcEncPlanEntry::revisit);
  }

  void WritePlan() {
    const OrcRcQpChoice choice = {log_.qpState_.passQp_, log_.qpState_.measureTarget_};
    OrcRcModelApplyQp(log_, choice, plan_);
    plan_.defaultQp = static_cast<int8_t>(choice.qp);
    // A negative target is stored as 0, which also counts as no target.
    plan_.target = static_cast<uint16_t>(std::max(choice.target, 0));
    log_.planMode_ = plan_.planMode;
  }

  // The estimates never fall below one pass of the kind that is under way.
  void UpdateBudgets() {
    auto& [measuring, quick, full] = lookahead_.passBudgets;
    // After the measuring pass neither estimate drops. Otherwise that of the finished kind does: 3
    // becomes 2, but 1 stays 1.
    if (uint32_t& current = lookahead_.scheduleState ? quick : full; measuring == 0 && current > 1) --current;
    measuring = 0;
    if (!quick_) quick = 0;
    if (state_ == State::kFinished) quick = full = 0;
  }

  void UpdateMarks() {
    const bool fullAfterSeries = settings_.planScheduleSeries && !quick_;
    if (fullAfterSeries) {
      CodeEveryFrame();
      progress_.bitsTarget = 0;
    }
    // Reads the old scheduleState, so refine is set just for the full pass that directly follows a
    // quick one.
    lookahead_.refine = fullAfterSeries && lookahead_.scheduleState && settings_.bitRate != 0;
    lookahead_.scheduleState = quick_;
    if (state_ == State::kDecodeCost) {
      OrcEncPlanSpreadHolds(lookahead_);
    } else {
      OrcEncPlanClear(plan_, &OrcEncPlanEntry::hold);
    }
  }

  OrcEncLookahead& lookahead_;
  const OrcEncoderSettings& settings_;
  OrcRcModel& log_;
  OrcEncFramePlan& plan_;
  OrcEncPlanProgress& progress_;
  const uint32_t passes_;  // The planned ones so far,
  const int passesLeft_;   // and those that the settings still allow.
  const bool lastPassIsIncomplete_;

  OrcEncPassMiss miss_;
  State state_ = State::kFinished;
  bool quick_;  // The series of quick passes goes on.
};

}  // namespace

OrcStatus OrcEncLookaheadPlan(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings) {
  return Planner(lookahead, settings).Run();
}

}  // namespace orcane
