// The planner's steps, on logs that are written by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "orcane/encoder/planning/log_summary.h"
#include "orcane/encoder/planning/pass_choice.h"
#include "orcane/encoder/planning/plan_marks.h"
#include "orcane/encoder/planning/planner.h"
#include "orcane/encoder/planning/qp_estimates.h"
#include "orcane/encoder/planning/qp_search.h"
#include "orcane/encoder/planning/type_plan.h"

namespace orcane {
namespace {

using Ints = std::vector<int>;
using State = OrcPassState;

// 90 kbit/s at 30 frames a second: a bit is a tick, and a frame's share is 3000 of either.
class Planning : public testing::Test {
 protected:
  // Ten passes are more than the searches here need, so a run ends by its result unless a test
  // lowers the limit.
  Planning() {
    settings.bitRate = 90000;
    settings.passCount = 10;
    settings.planFrameTypes = 1;
  }

  // Starts a new run from the current settings, so a test has to change the settings before it
  // calls this. There is an IDR frame every 20 frames, and the measures vary between 400 and 799.
  void Create(uint32_t frames) {
    ASSERT_EQ(OrcEncLookaheadCreate(frames, settings, run), OrcOk);
    // The log belongs to the run, so the pointer has to be taken again whenever the run is
    // replaced.
    log = &run->rateLog;
    for (uint32_t i = 0; i < frames; ++i) {
      log->displayOdrIdxOfUnit_[i] = i;
      log->frameTypeOfFrame_[i] = i % 20 == 0 ? OrcFrameType::kIdr : OrcFrameType::kP;
      log->measureOfFrame_[i] = static_cast<uint16_t>(400 + 37 * i % 400);
    }
  }

  // Plays the encoder for one pass. It resets the run for the state that the last plan asked for,
  // takes each frame's QP from the plan or, before there is one, from the settings, and logs the
  // bits that bitsOf returns. Skipped frames are logged too.
  template <class Bits>
  void CodePass(Bits bitsOf) {
    OrcEncLookaheadReset(*run, run->passState);
    for (uint32_t i = 0; i < run->frameCapacity; ++i) {
      const int qp = run->plan.Entry(i) ? run->plan.Entry(i)->qp : settings.qp;
      const auto bits = static_cast<uint32_t>(bitsOf(i, qp));
      OrcRcModelAddFrame(*log, {.displayOdrIdx = i, .duration = 1, .frameRate = 30, .bits = bits, .qp = qp});
      // The buffer follows the same bits, each frame being removed 3000 ticks after the one
      // before.
      if (run->buffer) OrcRcCpbUpdate(*run->buffer, bits, 3000, i % 20 == 0);
    }
  }

  // Frames outside the list take 2000 bits, 1000 less than their share, so the buffer gains 1000
  // with each of them until it is full.
  void CodeWithBursts(const std::map<uint32_t, int>& bursts) {
    CodePass([&](uint32_t frame, int) { return bursts.contains(frame) ? bursts.at(frame) : 2000; });
  }

  State Plan() {
    EXPECT_EQ(OrcEncLookaheadPlan(*run, settings), OrcOk);
    return run->passState;
  }

  Ints LayOut(uint32_t frames, const Ints& cuts = {}) {
    Create(frames);
    // 86 percent of intra macroblocks is the least that counts as a scene cut; 85 leaves the frame
    // type alone.
    for (const int cut : cuts) log->intraPctOfFrame_[cut] = 86;
    OrcEncPlanRedoFrameTypes(*run);
    return Types();
  }

  Ints Types() const {
    Ints types;
    for (const OrcFrameType type : log->frameTypeOfFrame_) types.push_back(static_cast<int>(type));
    return types;
  }

  // Collects the frames that carry a given mark; the member pointer lets one helper serve skip,
  // hold and revisit.
  Ints Marked(bool OrcEncPlanEntry::*mark) const {
    Ints frames;
    for (uint32_t i = 0; i < run->frameCapacity; ++i) {
      if (run->plan.entries[i].*mark) frames.push_back(static_cast<int>(i));
    }
    return frames;
  }

  OrcEncoderSettings settings;
  std::unique_ptr<OrcEncLookahead> run;
  OrcRcModel* log = nullptr;
};

TEST(PlanArithmetic, MatchesWorkedNumbers) {
  EXPECT_DOUBLE_EQ(OrcRcQpDeltaForChange(40, 10), 0.75);
  EXPECT_DOUBLE_EQ(OrcRcQpDeltaForChange(40, -4), -0.3);
  EXPECT_NEAR(OrcRcQpDeltaForChange(60, 20), 1.0833, 1e-4);
  EXPECT_DOUBLE_EQ(OrcRcQpDeltaForChange(60, 30), 1.75);
  EXPECT_DOUBLE_EQ(OrcRcQpDeltaForChange(60, -30), -1.5);
  // A line from 36864 at 65 down to 10240 at 90, in whole numbers. The constant is 26624 * 90 plus
  // 12, half the divisor, to round; at 70 the result is 31539.
  EXPECT_EQ(OrcEncPlanInterpolate(70, 65, 90, 10240, 36864), (2396172 - 26624 * 70) / 25 + 10240);

  // The way back, also across the step that the damping makes at 20 percent.
  EXPECT_DOUBLE_EQ(OrcRcChangeForQpDelta(40, 0.75), 10);
  EXPECT_DOUBLE_EQ(OrcRcChangeForQpDelta(40, -0.3), -4);
  EXPECT_NEAR(OrcRcChangeForQpDelta(60, 1.0833), 20, 1e-3);
  // 20 percent gives 1.0833, and the smallest change above it gives a good deal more. 1.2 lies in
  // that gap, which maps back to 20 as a whole.
  EXPECT_DOUBLE_EQ(OrcRcChangeForQpDelta(60, 1.2), 20);
  EXPECT_DOUBLE_EQ(OrcRcChangeForQpDelta(60, 1.75), 30);
  EXPECT_DOUBLE_EQ(OrcRcChangeForQpDelta(60, -1.5), -30);
}

// 1000 bits a frame at QP 26, none skipped: a QP higher by 1 takes 15 percent off, one lower adds as much.
TEST_F(Planning, TheBitsAtAQpFollowTheChangeInMeanQp) {
  Create(8);
  CodePass([](uint32_t, int) { return 1000; });
  const struct {
    int qp;
    OrcRcUnitRange range;
    double bits;
  } cases[] = {{26, {0, 7}, 8000}, {27, {0, 7}, 6800}, {25, {2, 5}, 4600}, {24, {0, 7}, 10800}, {36, {0, 7}, 0}};
  for (const auto& c : cases) EXPECT_NEAR(OrcRcModelBitsAtQp(*log, {c.qp}, c.range), c.bits, 0.1) << c.qp;
}

TEST(QpTrack, KeepsThePassesThatEncloseTheGoal) {
  OrcRcQpState state;
  const auto track = [&](int qp, double error, double avgQp) {
    state.passQp_ = qp;
    return OrcRcQpTrack(state, error, avgQp, false);
  };
  // The order of the calls matters, as each one narrows the bracket. Positive errors raise the low
  // end to 24, and the negative ones bring the high end from 34 down to 30.
  EXPECT_TRUE(track(20, 60, 20) && track(24, 30, 24) && track(34, -25, 34) && track(30, -8, 30));
  EXPECT_EQ((Ints{state.qpLow_, state.qpHigh_}), (Ints{24, 30}));
  // 27 still costs too much, so the search goes on from the high end. A return to 24 after that
  // brings nothing new and ends it.
  EXPECT_TRUE(track(27, 40, 27));
  EXPECT_EQ(state.passQp_, 30);
  EXPECT_FALSE(track(24, 35, 23.5));
}

TEST_F(Planning, TheSummaryGivesRateAndMeasures) {
  Create(10);
  for (uint32_t i = 0; i < 10; ++i) log->measureOfFrame_[i] = static_cast<uint16_t>(100 * (i + 1));
  CodePass([](uint32_t, int) { return 3300; });
  OrcRcModelSummarize(*log);
  EXPECT_EQ((Ints{log->measureMean_, log->measureDev_, log->measureP70_}), (Ints{550, 287, 700}));
  // 3300 bits at 30 frames a second are 99000, 10 percent above the goal, in thousandths of a
  // percent. Taking 6000 bits off the ten frames leaves 2700 each, 10 percent below it.
  EXPECT_EQ(OrcRcModelRateDeviation(*log, 90000, 0, 0), 10000);
  EXPECT_EQ(OrcRcModelRateDeviation(*log, 90000, 0, 6000), -10000);
  EXPECT_EQ(OrcRcModelSumBudget(*log, {0, 1000000}), 0);
}

TEST_F(Planning, TheSearchesMeetTheWantedMean) {
  Create(50);
  const OrcRcUnitRange all = log->AllUnits();
  // The target that, with a base QP of 28, brings the mean adjusted QP to 27.3. The calls below
  // use it to go the other way.
  const int target = OrcRcModelTargetForAvgQp(*log, 28, 27.3);
  EXPECT_NEAR(OrcRcModelMeanAdjustedQp(*log, {28, target}, all), 27.3, 1.0 / 30);
  EXPECT_EQ(OrcRcModelTargetForAvgQp(*log, 28, 36), kOrcRcNoTarget);  // A measure adds at most a quarter.
  EXPECT_EQ(OrcRcModelSearchQp(*log, {25, target}, 27.3, all), 28);
  // A mean that cannot be reached ends the search at its outermost QP, 32 from 25 and 12 from 15.
  EXPECT_EQ(OrcRcModelSearchQp(*log, {25, target}, 50, all), 32);
  EXPECT_EQ(OrcRcModelSearchQp(*log, {15, target}, 1, all), 12);
  // A range past the log's end is not read: every frame counts as having the base QP.
  EXPECT_EQ(OrcRcModelMeanAdjustedQp(*log, {28, target}, {40, 50}), OrcRcRound1024(28));

  // The second needs more than a scale can give.
  for (const double wanted : {29.0, 39.0}) {
    const std::optional<OrcRcQpCorrection> correction = OrcRcModelSearchScale(*log, {28, target}, all, 27.3, wanted);
    ASSERT_TRUE(correction);
    EXPECT_NEAR(OrcRcModelMeanScaledQp(*log, {28, target}, *correction, all), wanted, 0.1);
    // A constant offset is added only where scaling the adjustments does not suffice, as for 39.
    EXPECT_EQ(correction->delta > 0, wanted > 35);
  }
  EXPECT_FALSE(OrcRcModelSearchScale(*log, {46, target}, all, 45, 47));
}

// One frame of the largest measure at QP 40. The target grows from 1000 by a fifth at a time, truncated: 19 steps reach
// 31911, where the frame keeps QP 40, and the 20th 38293, where it gets 37. A bracket on the 20th step is too late.
TEST(PlanTargets, TheTargetGrowsAtMost19Times) {
  OrcRcModel log;
  ASSERT_EQ(OrcRcModelCreate(log, 1, {}), OrcOk);
  log.measureOfFrame_[0] = kOrcRcMaxMeasure;
  // The 18th step stands at 26593 and the 19th at 31911. A mean of 40.5 is enclosed between these
  // two, whereas 39.5 would need the 20th.
  EXPECT_GT(OrcRcModelTargetForAvgQp(log, 40, 40.5), 26593);
  EXPECT_EQ(OrcRcModelTargetForAvgQp(log, 40, 39.5), kOrcRcNoTarget);
}

TEST_F(Planning, TheSearchConvergesFromEitherSide) {
  for (const int16_t target : {-1, 800}) {
    for (const double idealQp : {17.0, 23.2, 31.0, 35.7}) {
      settings.measureTarget = target;
      Create(40);
      do {
        // An encoder that meets the share of 3000 bits exactly at idealQp and halves its bits for
        // every 6 QP above it.
        CodePass([=](uint32_t, int qp) { return 3000 * std::exp2((idealQp - qp) / 6); });
      } while (Plan() != State::kFinished);
      EXPECT_LT(std::abs(OrcEncPlanRateDeviation(*log, settings)), 5) << target << ' ' << idealQp;
      EXPECT_LE(log->qpState_.numPasses_, 7u);
    }
  }
}

TEST_F(Planning, TheRunEndsNearTheRateOrAtALimit) {
  // A result within 3 percent of the goal ends the run and 8 percent over does not, unless the QP
  // is already at its limit of 45, or at 12 for a result that is too small, or the passes are used
  // up.
  const struct {
    uint8_t qp;
    int8_t passes;
    int bits;
    State second;
  } cases[] = {{26, 10, 3090, State::kFinished}, {26, 10, 2910, State::kFinished}, {26, 10, 3240, State::kRecode},
               {45, 10, 3240, State::kFinished}, {12, 10, 2000, State::kFinished}, {26, 1, 9000, State::kFinished}};
  for (const auto& c : cases) {
    settings.qp = settings.qpI = settings.qpP = settings.qpB = c.qp;
    settings.passCount = c.passes;
    Create(8);
    // The first pass only provides the log, so it leads to a second in every case, even where one
    // pass is allowed.
    for (const State expected : {State::kRecode, c.second}) {
      CodePass([&](uint32_t, int) { return c.bits; });
      EXPECT_EQ(Plan(), expected) << +c.qp << ' ' << c.bits;
    }
  }
}

TEST_F(Planning, AnUnderflowDepthCountsAsExcess) {
  Create(8);
  CodeWithBursts({});
  Plan();
  CodeWithBursts({});
  OrcRcModelSummarize(*log);
  // The rate is only 2 off, less than the 3 percent that end a run. It is the depth of 33 that
  // forces another pass, at QP 28.
  EXPECT_EQ(OrcEncPlanUpdateQp(*run, {.deviation = 2, .underflowDepth = 33}), State::kRecode);
  EXPECT_EQ(log->qpState_.passQp_, 28);
}

TEST_F(Planning, TheScanJudgesEachUnderflowOnItsOwn) {
  // Half a second at 90 kbit/s makes a buffer of 45000 bits. It is full again long before frame
  // 70, so both bursts go 6000 below empty.
  settings.cpbSeconds = 0.5;
  Create(100);
  CodeWithBursts({{10, 51000}, {70, 51000}});
  OrcRcCpbRangeList ranges;
  ASSERT_EQ(OrcRcCpbScan(*run->buffer, *log, false, ranges), OrcOk);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ((Ints{int(ranges[0].last), int(ranges[1].last)}), (Ints{10, 70}));
  EXPECT_EQ(ranges[0].worstMargin, 45000 - 51000);
  EXPECT_EQ(ranges[1].worstMargin, 45000 - 51000);
  EXPECT_EQ(OrcRcCpbIntervalBits(*run->buffer, ranges[1]), 6000);

  // Unrepaired, the first would make this one 6000 ticks deeper.
  CodeWithBursts({{10, 51000}, {50, 44000}, {51, 8000}});
  ASSERT_EQ(OrcRcCpbScan(*run->buffer, *log, false, ranges), OrcOk);
  EXPECT_EQ(ranges.back().worstMargin, -7000);

  // Neither burst empties the buffer, as each leaves 15000, so the scan finds nothing. One range
  // is added all the same, over the group of the first burst, from key frame 20 to 39.
  CodeWithBursts({{25, 30000}, {85, 30000}});
  ASSERT_EQ(OrcRcCpbScan(*run->buffer, *log, false, ranges), OrcOk);
  ASSERT_EQ(OrcRcCpbAddUnderflow(*run->buffer, ranges), OrcOk);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ((Ints{int(ranges[0].first), int(ranges[0].last), int(ranges[0].worstMargin)}), (Ints{20, 39, -8000}));
}

// Frames of unequal length: a replayed frame is removed one length of its predecessor after it, as it was before.
TEST(CpbReplay, KeepsTheRemovalTimes) {
  OrcRcCpbModel model;
  ASSERT_EQ(OrcRcCpbInit(model, {1000000, 1000000, false, 30, 16}), OrcOk);
  for (uint32_t i = 0; i < 12; ++i) OrcRcCpbUpdate(model, 20000 + 9000 * (i % 4), 3000 + 1000 * (i % 3), false);
  std::vector<int64_t> removals;
  // Goes one past the last frame coded, because the removal time of the next one depends on the
  // last length and must survive the replay too.
  for (uint32_t i = 0; i <= 12; ++i) removals.push_back(OrcRcCpbUnitAt(model, i)->removalTime);

  OrcRcCpbReplay(model, {5, 8});
  EXPECT_EQ(model.nextUnitIdx_, 12u);
  for (uint32_t i = 0; i <= 12; ++i) EXPECT_EQ(OrcRcCpbUnitAt(model, i)->removalTime, removals[i]) << i;
}

TEST(RangeList, StaysInOrder) {
  OrcRcCpbRangeList list = {{{10, 20}, -1}, {{33, 40}, -2, 9}};
  // Frame 40 already belongs to the last range, and an append may not overlap it.
  EXPECT_EQ(OrcRcCpbRangeListAppend(list, {{40, 50}}), OrcErrState);
  ASSERT_EQ(OrcRcCpbRangeListInsert(list, 1, {{22, 30}, -7}), OrcOk);
  // The first two ranges are only one frame apart and become one, which keeps the deeper margin: 7
  // + 2 = 9. The gap of two frames before 33 is left open.
  OrcRcCpbRangeListMerge(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].last, 30u);
  EXPECT_EQ(OrcEncPlanUnderflowSum(list), 9);
  // The range that carries a 9 passes the limit of 8 and stays. The merged one goes, so -2 is the
  // deepest left.
  OrcRcCpbRangeListPrune(list, 8);
  EXPECT_EQ(OrcEncPlanUnderflowMin(list), -2);
}

TEST_F(Planning, ARepairTouchesOnlyItsGroupAndSurvivesAnyDepth) {
  settings.cpbSeconds = 0.5;
  settings.measureTarget = 800;
  // The second burst comes close to the largest int, so sums and products over the range must not
  // overflow.
  for (const int burst : {70000, 2'000'000'000}) {
    Create(60);
    CodeWithBursts({});
    Plan();
    const int before = run->plan.entries[30].qp;
    CodeWithBursts({{24, 6000}, {26, 6000}, {28, 6000}, {30, burst}});
    run->progress.repairCount = 1;
    // Its raised QPs save bits, and are left to the last pass.
    ASSERT_EQ(Plan(), State::kClosing);
    EXPECT_GT(run->plan.entries[30].qp, before);
    // Of the three groups only the one from 20 to 39 is coded again, with both of its ends.
    EXPECT_EQ(Marked(&OrcEncPlanEntry::skip).size(), 40u);
    EXPECT_FALSE(run->plan.Skips(20) || run->plan.Skips(39));
  }
}

// A range is coded again in a pass of its own where its new QPs are estimated to cost more bits than it took: where the
// pass coded it coarser than the plan can, or where it is short. Raised QPs alone leave it to the last pass.
TEST_F(Planning, ARepairPassRecodesTheRangesThatItMakesDearer) {
  settings.cpbSeconds = 0.5;
  settings.measureTarget = 800;
  const struct {
    OrcRcUnitRange range;
    int planQp;    // 0: the one planned.
    int loggedQp;  // 0: as planned.
    State expected;
  } cases[] = {
      {{20, 30}, 0, 0, State::kFinished}, {{20, 30}, 46, 51, State::kRepair}, {{26, 30}, 0, 0, State::kRepair}};
  for (const auto& c : cases) {
    Create(60);
    CodeWithBursts({});
    Plan();
    CodeWithBursts({{30, 70000}});
    // The plan is put at 46 while the log below says 51 for the range, so its frames would get
    // finer and cost more than they did.
    if (c.planQp != 0) log->qpState_.passQp_ = c.planQp;
    for (uint32_t unit = c.range.first; unit <= c.range.last && c.loggedQp != 0; ++unit) {
      log->qpOfUnit_[unit] = static_cast<int8_t>(c.loggedQp);
    }
    // The underflow is entered by hand instead of scanned, which lets a case choose its own range.
    // The depth is that of the burst: 45000 - 70000.
    run->underflows = {{c.range, -25000}};
    EXPECT_EQ(OrcEncPlanRepairUnderflows(*run, settings), c.expected) << c.range.first << ' ' << c.planQp;
  }
}

TEST_F(Planning, TheLastPassGivesUpKeyFramesInsideADeepUnderflow) {
  settings.cpbSeconds = 0.5;
  settings.measureTarget = 800;
  // The second plan is the last one allowed, so the repair has to go into the closing pass.
  settings.passCount = 2;
  settings.bufferChecks = true;
  for (const bool keepIntra : {true, false}) {
    settings.planKeepIntra = keepIntra;
    Create(60);
    CodeWithBursts({});
    Plan();
    CodeWithBursts({{40, 70000}});
    ASSERT_EQ(Plan(), State::kClosing);
    // The burst is key frame 40 itself. It stays an IDR frame (0) if intra frames are to be kept,
    // and otherwise becomes a P frame (5).
    EXPECT_EQ(Types()[40], keepIntra ? 0 : 5);

    // The range reaches back into the group before, which is coded again with it.
    const Ints revisited = Marked(&OrcEncPlanEntry::revisit);
    EXPECT_EQ((Ints{revisited.front(), revisited.back()}), (Ints{20, 59}));
    EXPECT_EQ(Marked(&OrcEncPlanEntry::skip).size(), 20u);
  }
}

// After the burst the margin is 15000 ticks, and each frame adds 1000; the least that may be left is 27000.
TEST_F(Planning, ARunMustEndWithItsMinimumMargin) {
  settings.cpbSeconds = 0.5;
  settings.cpbMinimumMargin = true;
  Create(60);
  CodeWithBursts({{55, 30000}});
  OrcRcCpbRangeList ranges;
  // The last unit is 59, so a range up to 60 is refused rather than cut short.
  EXPECT_EQ(OrcRcCpbFindUnderflows(*run->buffer, ranges, {0, 60}, OrcRcCpbDirection::kBackward), OrcErrBadData);
  ASSERT_EQ(OrcRcCpbFindUnderflows(*run->buffer, ranges, {0, 59}, OrcRcCpbDirection::kBackward), OrcOk);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ((Ints{int(ranges[0].first), int(ranges[0].last), int(ranges[0].worstMargin)}), (Ints{53, 59, 15000}));
  // Frames 56 to 59 add 4000 to the 15000, so the run ends at 19000 and is 8000 short of the
  // minimum.
  EXPECT_EQ(OrcRcCpbIntervalBits(*run->buffer, ranges[0]), 27000 - 19000);
}

TEST_F(Planning, PredictedSceneCutsBecomeIntraFrames) {
  settings.bFrames = 1;
  ASSERT_EQ(LayOut(5), (Ints{0, 12, 5, 12, 5}));
  std::ranges::copy(Ints{99, 86, 86, 85, 85}, log->intraPctOfFrame_.begin());
  OrcEncPlanSceneCutTypes(*log);
  // Frame 0 is a key frame already. The two frames at 86 percent change their types, each to an
  // intra type that depends on what it was, and those at 85 do not.
  EXPECT_EQ(Types(), (Ints{0, 18, 17, 12, 5}));
}

TEST_F(Planning, AHoldSpreadsBetweenKeyFrames) {
  Create(43);
  // No pass has been planned yet, so the entries have to be allocated before one can be marked.
  ASSERT_EQ(run->plan.entries.AllocateCleared(43), OrcOk);
  run->plan.entries[30].hold = true;
  OrcEncPlanSpreadHolds(*run);
  const Ints held = Marked(&OrcEncPlanEntry::hold);
  // The hold at 30 fills the whole group between key frames 20 and 40, but neither of the two
  // itself.
  EXPECT_EQ((Ints{held.front(), held.back(), int(held.size())}), (Ints{21, 39, 19}));
}

TEST_F(Planning, KeyFramesFollowCutsAndTheInterval) {
  settings.bFrames = 0;
  // In a run of cuts the first and the last become key frames, and those in between get other
  // intra types.
  EXPECT_EQ(LayOut(7, {2, 3, 4}), (Ints{0, 5, 0, 2, 0, 5, 5}));
  EXPECT_EQ(LayOut(7, {2, 3, 4, 5}), (Ints{0, 5, 0, 2, 4, 0, 5}));

  settings.keyInterval = 30;
  // Key frames are spread evenly instead of leaving a short rest: 101 frames need four groups of
  // at most 30, so the step is 101 / 4 rounded up, 26. A clip of 31 frames, one more than the
  // interval, is not split.
  for (const auto& [frames, keys] : std::map<uint32_t, Ints>{{101, {26, 52, 78}}, {100, {25, 50, 75}}, {31, {}}}) {
    Ints expected(frames, 5);
    expected[0] = 0;
    for (const int key : keys) expected[key] = 1;
    EXPECT_EQ(LayOut(frames), expected);
  }
}

TEST_F(Planning, RunsOfBFramesEndBeforeAKeyFrame) {
  settings.bFrames = 2;
  // Frame 4 stands alone between the P frame at 3 and the key frame at 5, so no run of B frames
  // crosses the cut. The last run is cut to one frame, so that the clip ends on a P frame.
  EXPECT_EQ(LayOut(11, {5}), (Ints{0, 12, 12, 5, 7, 0, 12, 12, 5, 12, 5}));

  settings.planStructure = OrcPlanStructure::kComplexityLimited;
  settings.bFrames = 5;
  Create(12);
  std::fill_n(log->measure2OfFrame_.data(), 12, 240);
  // With a measure of 240 the runs stop at three B frames, although five are allowed. The higher
  // value makes frame 6 a P frame and leaves a single B frame before it.
  log->measure2OfFrame_[6] = 251;
  OrcEncPlanRedoFrameTypes(*run);
  EXPECT_EQ(Types(), (Ints{0, 12, 12, 12, 5, 12, 5, 12, 12, 12, 5, 7}));

  settings.planStructure = OrcPlanStructure::kHierarchical;
  settings.bFrames = 31;
  // The 13 frames after the first are split into 8 + 4 + 1. Each group ends with a P frame in
  // layer 0, and its B frames halve the distance layer by layer, which gives three layers for 8
  // and two for 4.
  EXPECT_EQ(LayOut(14), (Ints{0, 12, 10, 12, 13, 12, 10, 12, 5, 12, 10, 12, 5, 5}));
  Ints levels;
  for (const OrcTemporalLayers layers : log->temporalLevelOfFrame_) levels.push_back(layers.layer);
  EXPECT_EQ(levels, (Ints{0, 3, 2, 3, 1, 3, 2, 3, 0, 2, 1, 2, 0, 0}));
}

TEST_F(Planning, AnchorsGetLowerMeasuresAndDrawTheNextIFrame) {
  settings.bFrames = 0;
  settings.iPeriod = 12;
  settings.planComplexAnchors = true;
  settings.lookaheadDepth = settings.lookaheadMotion = settings.temporalStatistics = 1;
  const Ints before = LayOut(20);
  ASSERT_EQ(before[10], 23);
  // With equal measures everywhere, any difference that shows up below comes from the anchors
  // alone.
  std::fill_n(log->measure2OfFrame_.data(), 20, 1024);
  std::fill_n(log->measure3OfFrame_.data(), 20, 1024);
  OrcEncPlanRedoMotion(*run, settings);
  EXPECT_EQ((Ints{Types()[7], Types()[10]}), (Ints{3, 5}));
  const int plain = log->measureOfFrame_[3];
  EXPECT_NEAR(plain, 513, 2);
  // Anchors get three quarters of the measure of an ordinary frame.
  for (const int frame : {0, 7}) EXPECT_EQ(log->measureOfFrame_[frame], plain * 3 / 4);
}

TEST_F(Planning, NoiseLevelsFollowEachScenesPsnr) {
  Create(6);
  OrcRcModelBuildLevels(*log, 6);
  // Without any PSNR in the log, a frame gets the middle level of 5.
  EXPECT_EQ(log->levelOfFrame_[5], 5);
  const double psnrs[] = {30, 32, 36, 37.9, 46, 999};
  std::copy_n(psnrs, 6, log->psnrOfFrame_.data());
  // Starts at 2 and 4 make three scenes of two frames. Both frames of a scene share one level, and
  // a higher PSNR gives a lower one: 30 and 32 lead to 11, 36 and 37.9 to 10.
  log->groupStartOfFrame_[2] = log->groupStartOfFrame_[4] = true;
  OrcRcModelBuildLevels(*log, 6);
  EXPECT_EQ(Ints(log->levelOfFrame_.begin(), log->levelOfFrame_.end()), (Ints{11, 11, 10, 10, 7, 7}));
}

}  // namespace
}  // namespace orcane
