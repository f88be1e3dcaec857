/*
 * Drives a model of the coded picture buffer frame by frame and checks its clock, its history and
 * its rate schedules. A trial only asks what a frame of some size would do, while an update
 * commits the frame and moves the time on. Times are in ticks of 1/90000 second, so at the 1000000
 * bits per second used by most tests, 1000 bits take 90 ticks to arrive.
 */
#include "orcane/encoder/ratecontrol/cpb_model.h"

#include <gtest/gtest.h>

#include <array>

namespace orcane {
namespace {

constexpr uint32_t kTicksAt25 = 3600;

// Size and rate are equal, so a full buffer lasts 90000 ticks. A failed setup is reported but does
// not stop the caller, since a fatal assertion cannot be used in a function that returns a value.
OrcRcCpbModel OneSecondBuffer(bool cbr, uint32_t capacity = 0) {
  OrcRcCpbModel model;
  EXPECT_EQ(OrcRcCpbInit(model, {1000000, 1000000, cbr, 29.97, capacity}), OrcOk);
  return model;
}

TEST(CpbModel, ArrivalAndRemovalTimes) {
  OrcRcCpbModel model = OneSecondBuffer(false);
  // A duration of 0 falls back on the frame rate: 90000 / 29.97 = 3003.
  EXPECT_EQ(OrcRcCpbFrameTicks(model, 0), 3003u);
  OrcRcCpbSetLevels(model, true, true);
  EXPECT_EQ(model.initialRoomTicks_, 36000);
  EXPECT_EQ(model.minMarginTicks_, 54000);

  // The first removal is at 54000. 600100 bits need 54009 ticks and come too late, while the
  // 500000 committed next need 45000 and leave 9000.
  EXPECT_TRUE(OrcRcCpbUnderflows(model, OrcRcCpbTrial(model, 600100)));
  EXPECT_FALSE(OrcRcCpbUpdate(model, 500000, kTicksAt25, true));
  EXPECT_EQ(model.last_.Margin(), 9000);
  EXPECT_EQ(model.arrivalWindowTicks_, 57600 - 45000);
  EXPECT_EQ(OrcRcCpbTrial(model, 0).removalTime, 57600);
}

TEST(CpbModel, OnlyAVariableRatePauses) {
  for (const bool cbr : {false, true}) {
    OrcRcCpbModel model = OneSecondBuffer(cbr);
    // Seven hours, more than 31 bits of ticks hold.
    for (int hour = 0; hour < 7; ++hour) EXPECT_FALSE(OrcRcCpbUpdate(model, 1000, 3600 * 90000, false));
    // A constant rate sends the frames back to back, 90 ticks each. A variable rate waits until
    // the next frame is due, so its arrival follows the clock.
    EXPECT_EQ(OrcRcCpbTrial(model, 1000).initialArrival, cbr ? 7 * 90 : int64_t{7} * 3600 * 90000);
  }
}

TEST(CpbModel, APlanningModelKeepsHistoryAndSegments) {
  OrcRcCpbModel model = OneSecondBuffer(false, 4);
  model.scheduleCapBits_[0] = 10000;
  model.scheduleWindowTicks_[0] = 2 * kTicksAt25;
  // Sizes double, so a sum tells which frames it holds. Frame 2 lasts one tick longer, and frames
  // 0 and 3 start segments.
  for (uint32_t i = 0; i < 6; ++i) OrcRcCpbUpdate(model, 100 << i, kTicksAt25 + (i == 2), i % 3 == 0);

  const auto window = [&](uint32_t start, OrcRcCpbDirection way) { return OrcRcCpbFrameWindow(model, start, 0, way); };
  EXPECT_EQ(window(2, OrcRcCpbDirection::kBackward).sum, 700u);
  // The room leaves out frame 2 itself: 10000 - (100 + 200). Its sum includes it. A frame exactly
  // 7200 ticks away still counts.
  EXPECT_EQ(window(2, OrcRcCpbDirection::kBackward).room, 9700u);
  EXPECT_EQ(window(3, OrcRcCpbDirection::kBackward).sum, 1200u);  // Frame 1 is one tick too early.
  EXPECT_EQ(window(0, OrcRcCpbDirection::kForward).sum, 700u);
  // The capacity of 4 keeps frames 0 to 3 and not the latest ones, so frame 4 has no limit.
  // Segments go on counting past that.
  EXPECT_EQ(window(4, OrcRcCpbDirection::kBackward).room, kOrcRcUnlimitedRoom);
  EXPECT_EQ(OrcRcCpbUnitAt(model, 5), nullptr);
  EXPECT_EQ(OrcRcCpbFrameDelta(model, 0), 90000 - 9);
  ASSERT_EQ(model.numSegments_, 2u);
  EXPECT_EQ(model.segments_[1].bits, 800 + 1600 + 3200);
}

TEST(CpbModel, AScheduleTakesItsWindowInTicksAndOnlyAnIndexThatExists) {
  OrcRcCpbModel model;
  OrcRcCpbSetSchedule(model, 1, 5000, 1500);
  OrcRcCpbSetSchedule(model, kOrcMaxSchedules, 7000, 1000);
  EXPECT_EQ(model.scheduleCapBits_, (std::array<uint32_t, kOrcMaxSchedules>{0, 5000}));
  EXPECT_EQ(model.scheduleWindowTicks_, (std::array<int64_t, kOrcMaxSchedules>{0, (1500 * 90000 + 500) / 1000}));
}

TEST(CpbModel, AScheduleHoldsAfterItsHistoryWraps) {
  OrcEncoderSettings settings;
  settings.cpbSeconds = 0.5;
  settings.scheduleCount = 1;
  settings.scheduleCapBits[0] = 30000;
  settings.scheduleWindowMs[0] = 1000;
  OrcRcCpbModel model;
  ASSERT_EQ(OrcRcCpbSetup(model, settings), OrcOk);
  OrcRcCpbSetSchedules(model, settings);
  EXPECT_EQ(model.cpbSizeBits_, settings.bitRate / 2);

  const auto room = [&] { return OrcRcCpbFrameWindow(model, model.numFrames_, 0, OrcRcCpbDirection::kBackward).room; };
  EXPECT_EQ(room(), 30000u);
  for (uint32_t frame = 1; frame <= 200; ++frame) {
    OrcRcCpbUpdate(model, 1000, kTicksAt25, true);
    ASSERT_EQ(room(), 30000 - 1000 * std::min(frame, 25u)) << frame;
  }
  OrcRcCpbUpdate(model, 9000, kTicksAt25, false);
  // The last 25 frames now hold 24 * 1000 + 9000 = 33000 bits, and the room stops at 0 instead of
  // wrapping below it.
  EXPECT_EQ(room(), 0u);
  EXPECT_EQ(model.numSegments_, 0u);
}

}  // namespace
}  // namespace orcane
