// The small decisions around a picture: slices, refresh, QPs, repeated passes and the size guard.

#include <gtest/gtest.h>

#include <set>

#include "orcane/encoder/intra_refresh.h"
#include "orcane/encoder/lambda.h"
#include "orcane/encoder/mb_qp.h"
#include "orcane/encoder/picture_coder.h"
#include "orcane/encoder/rate_binding.h"
#include "orcane/encoder/settle_settings.h"
#include "orcane/encoder/size_guard.h"
#include "orcane/encoder/slice_layout.h"

namespace orcane {
namespace {

// Reduces a layout to the first macroblock of each slice, which is enough to compare splits by
// eye.
std::vector<int> FirstMbs(int mbCount, int sliceCount, bool uneven) {
  std::vector<int> firsts;
  for (const OrcMbRange& slice : OrcEncSliceJobsPrepare(mbCount, sliceCount, uneven)) firsts.push_back(slice.first);
  return firsts;
}

// The equal split truncates i * 99 / 4, which gives 0, 24, 49 and 74. In the uneven one the first
// four slices share 800 of 1000 macroblocks, 200 each, and the other four get 50 each. With five
// slices both rules come to 20 apiece.
TEST(SliceLayout, SplitsEquallyOrGivesTheFirstFourEightyPercent) {
  EXPECT_EQ(FirstMbs(99, 4, false), (std::vector{0, 24, 49, 74}));
  EXPECT_EQ(FirstMbs(1000, 8, true), (std::vector{0, 200, 400, 600, 800, 850, 900, 950}));
  EXPECT_EQ(FirstMbs(100, 5, true), (std::vector{0, 20, 40, 60, 80}));
}

TEST(SliceLayout, NoSliceIsEmpty) {
  for (int mbCount = 1; mbCount < 70; ++mbCount) {
    for (int sliceCount = 1; sliceCount <= mbCount; ++sliceCount) {
      int next = 0;
      // The end of a slice is exclusive, so it must equal the first macroblock of the next. The
      // loop goes up to one slice per macroblock, where there is nothing to spare for an uneven
      // share.
      for (const OrcMbRange& slice : OrcEncSliceJobsPrepare(mbCount, sliceCount, true)) {
        ASSERT_TRUE(slice.first == next && slice.Count() > 0) << sliceCount << " slices of " << mbCount;
        next = slice.end;
      }
      ASSERT_EQ(next, mbCount);
    }
  }
}

TEST(SliceLayout, StackedPicturesAreKnownByTheirSizeAndLoseZonesOneByOne) {
  // A height of 432 is three pictures of 176x144, each 11 x 9 = 99 macroblocks. At 400 the height
  // no longer fits and no layout is found.
  OrcEncoderSettings settings = {.width = 176, .codedHeight = 432, .presetKind = OrcPresetKind::kInteractive};
  const std::optional<OrcStackedLayout> layout = OrcEncFindStackedLayout(settings);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->MbCount(), 99);
  // Slices starting at 0 and 49 fall into the first 99 macroblocks, but only the one at 99 into
  // the next 99. That makes zone 1 lost while zone 0 is whole.
  const OrcFirstMbList received = {3, {0, 49, 99}};
  EXPECT_FALSE(layout->HasLostZone(0, 8, received));
  EXPECT_TRUE(layout->HasLostZone(1, 8, received));
  settings.codedHeight = 400;
  EXPECT_FALSE(OrcEncFindStackedLayout(settings));
}

// QCIF has an odd count, which the halves of the phased cursor must share without losing the last macroblock.
TEST(IntraRefresh, EveryModeReachesEveryMacroblockWithinOneCycle) {
  struct Picture {
    int mbWidth;
    int mbCount;
  };
  constexpr int kSlices = 3;
  for (const Picture picture : {Picture{10, 60}, Picture{11, 99}}) {
    const std::vector<OrcMbRange> slices = OrcEncSliceJobsPrepare(picture.mbCount, kSlices, false);
    // The pictures that one cycle takes. A single cursor needs one for each macroblock, two
    // cursors need half of that rounded up (50 for 99), and cursors in each slice need the length
    // of a slice (33 for 99).
    const std::pair<OrcRefreshMode, int> kCycles[] = {{OrcRefreshMode::kPictureCursor, picture.mbCount},
                                                      {OrcRefreshMode::kPhasedPictureCursor, (picture.mbCount + 1) / 2},
                                                      {OrcRefreshMode::kSliceCursors, slices[0].Count()}};
    for (const auto& [mode, pictures] : kCycles) {
      for (const bool strides : {false, true}) {
        OrcIntraRefresh refresh(mode, slices, picture.mbWidth, strides);
        std::set<int> refreshed;
        // Advance comes once for each picture, after all its slices have been asked; all slices of
        // a picture must see the same cursor position.
        for (int coded = 0; coded < pictures; ++coded, refresh.Advance()) {
          for (int slice = 0; slice < kSlices; ++slice) {
            for (const int mb : refresh.ForcedMbs(slice)) refreshed.insert(mb);
          }
        }
        // The marker for "no macroblock" would otherwise count as a refreshed one.
        refreshed.erase(kOrcNoMb);
        EXPECT_EQ(refreshed.size(), static_cast<size_t>(picture.mbCount))
            << picture.mbCount << " macroblocks, mode " << static_cast<int>(mode) << (strides ? " with strides" : "");
        // The size alone would also be right if an index past the end stood in for a missing
        // macroblock.
        EXPECT_EQ(*refreshed.rbegin(), picture.mbCount - 1);
      }
    }
  }
}

// The second cursor keeps half the picture behind the first.
TEST(IntraRefresh, PhasedCursorsStayHalfAPictureApart) {
  const std::vector<OrcMbRange> slices = OrcEncSliceJobsPrepare(99, 1, false);
  OrcIntraRefresh refresh(OrcRefreshMode::kPhasedPictureCursor, slices, 11, false);
  EXPECT_EQ(refresh.ForcedMbs(0), (OrcRefreshMbs{0, 49}));
  for (int coded = 0; coded < 49; ++coded) refresh.Advance();
  // The last step of the 50-picture cycle. The cursors have covered 0 to 49 and 49 to 98, so
  // macroblock 49 is refreshed twice to make up for the odd count.
  EXPECT_EQ(refresh.ForcedMbs(0), (OrcRefreshMbs{49, 98}));
  refresh.Advance();
  EXPECT_EQ(refresh.ForcedMbs(0), (OrcRefreshMbs{0, 49}));
}

TEST(MacroblockQp, RampAndLambdaFollowTheirFormulas) {
  EXPECT_EQ(OrcEncQpRamp(30, 100, 150, 1.0f), 32);
  // Activity of 400 against 100 adds 7 at full strength and 3 at half strength, and an activity of
  // 0 takes off 4. With 0 in the second place the QP stays as it is.
  EXPECT_EQ(OrcEncQpRamp(30, 100, 400, 1.0f), 37);
  EXPECT_EQ(OrcEncQpRamp(30, 100, 400, 0.5f), 33);
  EXPECT_EQ(OrcEncQpRamp(30, 100, 0, 1.0f), 26);
  EXPECT_EQ(OrcEncQpRamp(30, 0, 400, 1.0f), 30);
  EXPECT_NEAR(OrcMdLambda(12, 5, false), 0.68, 0.001);
  EXPECT_NEAR(OrcMdLambda(12, 5, true), 1.36, 0.001);
  // The base is 0.68 * 2^((qp - 12) / 3): at QP 35, 0.68 * 203.2 = 138.17. The cases with 5 and
  // true multiply it, by 2 at QP 12 and by 4 at QP 36.
  EXPECT_NEAR(OrcMdLambda(35, 0, true), 138.17, 0.01);
  EXPECT_NEAR(OrcMdLambda(36, 5, true), 4 * 174.08, 0.01);
}

TEST(RateBinding, LowRatesKeepTheQpNearTheOtherKinds) {
  const auto cap = [](int qp, OrcSliceType type, OrcEncLastQps last, float bitsPerPixel, float frameRate = 25) {
    return OrcEncLowRateQpCap(qp, type, last, bitsPerPixel, frameRate);
  };
  // At one bit per pixel a B QP of 35 comes down to 22, two above the last ones, while 34 stays.
  // At 0.1 bits 34 is capped as well, at 27.
  EXPECT_EQ(cap(35, kSliceB, {20, 20}, 1.0f), 22);
  EXPECT_EQ(cap(34, kSliceB, {20, 20}, 1.0f), 34);
  EXPECT_EQ(cap(34, kSliceB, {20, 20}, 0.1f), 27);
  EXPECT_EQ(cap(38, kSliceP, {30}, 0.1f), 35);
  EXPECT_EQ(cap(45, kSliceP, {36}, 0.1f), 40);
  EXPECT_EQ(cap(45, kSliceP, {36}, 0.11f), 45);
  EXPECT_EQ(cap(45, kSliceP, {36}, 0.01f, 61), 45);
  EXPECT_EQ(cap(45, kSliceI, {}, 0.1f), 45);
}

// Settings made without the option parser may name a controller and give it no bit rate.
TEST(RateBinding, NoControllerRunsWithoutABitRate) {
  for (const OrcRcMode mode : {OrcRcMode::kTm5A, OrcRcMode::kTm5B, OrcRcMode::kLookahead}) {
    OrcEncoderSettings settings = {.width = 48, .height = 32, .codedHeight = 32, .rcMode = mode};
    settings.bitRate = 0;
    settings.cpbSeconds = 1;
    settings.qpI = 33;
    OrcEncRateControl rateControl(settings);
    ASSERT_EQ(rateControl.Init(), OrcOk);
    EXPECT_EQ(rateControl.Lookahead(), nullptr);
    EXPECT_EQ(rateControl.Buffer(), nullptr);

    OrcEncoderPicture picture;
    ASSERT_EQ(picture.OrcPicCreate(48, 32), OrcOk);
    picture.sliceType = 7;
    picture.frameRate = 30;
    OrcEncPictureJob job;
    job.picture = &picture;
    rateControl.OrcEncRcBeforePicture(job, nullptr);
    EXPECT_EQ(picture.qp, 33);

    // The plan has no entry of its own for this picture, so its default QP applies.
    OrcEncFramePlan plan = {.entryCount = 1, .defaultQp = 40};
    rateControl.OrcEncRcBeforePicture(job, &plan);
    EXPECT_EQ(picture.qp, 40) << "the plan decides when no controller runs";
  }
}

// Each call moves the guard on by one frame, so asking is part of the sequence under test and
// cannot be repeated at will.
std::vector<int> DroppedOfEight(OrcEncSizeGuard& guard) {
  std::vector<int> dropped;
  for (int i = 0; i < 8; ++i) {
    if (guard.DropsNextFrame()) dropped.push_back(i);
  }
  return dropped;
}

// A pass that is repeated at another QP codes the source again, not the reconstruction of the pass before.
TEST(PictureCoder, CodesEveryPassFromTheSource) {
  constexpr int kWidth = 48, kHeight = 32;
  OrcEncoderSettings settings = {.width = kWidth, .height = kHeight, .codedHeight = kHeight, .fastMbPath = true};
  ASSERT_EQ(OrcEncSettleSettings(settings), OrcOk);
  const OrcEncStream stream(settings);
  OrcJobRunner runner;
  ASSERT_EQ(runner.OrcJobRunnerCreate(1), OrcOk);

  // The slice and the reconstruction that the last of the passes at `qps` leaves.
  const auto coded = [&](std::initializer_list<int> qps) {
    OrcEncoderPicture picture;
    EXPECT_EQ(picture.OrcPicCreate(kWidth, kHeight), OrcOk);
    picture.isIdr = true;
    OrcPicFillGrey(picture.planes.Frame());
    // The planes hold the source before coding and the reconstruction afterwards, so each call of
    // the lambda has to paint a new picture.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) picture.planes.luma(x, y) = static_cast<uint8_t>((x * 37 + y * y * 11) % 251);

    OrcEncPictureJob job;
    job.picture = &picture;
    OrcEncPictureCoder coder(stream);
    EXPECT_EQ(coder.Init(1), OrcOk);
    // Start is told of a second pass beforehand, since by then the source has to be available
    // again.
    EXPECT_EQ(coder.Start(job, runner, qps.size() > 1), OrcOk);
    for (const int qp : qps) {
      picture.qp = qp;
      EXPECT_EQ(coder.CodePass(job, runner), OrcOk);
    }
    coder.Finish(job, runner);
    std::vector<uint8_t> bytes(coder.Slices()[0].Nal().begin(), coder.Slices()[0].Nal().end());
    // Copied row by row, so that only the kWidth visible samples are compared and no padding.
    for (int y = 0; y < kHeight; ++y)
      bytes.insert(bytes.end(), picture.planes.luma.Row(y), picture.planes.luma.Row(y) + kWidth);
    return bytes;
  };
  EXPECT_EQ(coded({20, 36}), coded({36}));
  // Shows that the QP changes the result at all; without it the equality above would prove little.
  EXPECT_NE(coded({20}), coded({36}));
}

TEST(SizeGuard, PaysForItsCeilingWithFramesAndGivesThemBack) {
  OrcEncSizeGuard guard(3);
  // A QP of 40 is held to the ceiling of 36, and every third picture held like this raises the
  // level by one: 0, 0, 1, 1, 1, 2.
  for (int picture = 0; picture < 6; ++picture) {
    EXPECT_EQ(guard.GuardQp(40, 10, 30.0f, false), 36);
    EXPECT_EQ(guard.Level(), (picture + 1) / 3);
  }
  // Level 2 drops two frames in eight, which leaves 30 * 6 / 8 = 22.5 frames a second. The retry
  // below raises the debt until every second frame is dropped.
  EXPECT_EQ(DroppedOfEight(guard), (std::vector{0, 4}));
  EXPECT_EQ(guard.CodedFrameRate(30.0f), 22.5f);
  EXPECT_EQ(guard.GuardRetryQp(44), 36);
  EXPECT_EQ(DroppedOfEight(guard), (std::vector{0, 2, 4, 6}));

  // Easy pictures pay the debt back: a QP of 15 is raised to 22, and twelve such pictures bring
  // the level to 0.
  for (int picture = 0; picture < 12; ++picture) EXPECT_EQ(guard.GuardQp(15, 10, 30.0f, true), 22);
  EXPECT_EQ(guard.Level(), 0);
}

TEST(SizeGuard, RaisesItsCeilingRatherThanFallBelowEightFramesPerSecond) {
  OrcEncSizeGuard guard(3);
  // The first two pictures are held to 36. The third is the one that raises the level, and at nine
  // frames a second the ceiling moves to 40 along with it.
  for (const int expected : {36, 36, 40}) EXPECT_EQ(guard.GuardQp(40, 10, 9.0f, false), expected);
  EXPECT_EQ(guard.Ceiling(), 40);
  EXPECT_EQ(guard.Level(), 1);
}

}  // namespace
}  // namespace orcane
