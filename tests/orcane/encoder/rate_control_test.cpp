/*
 * Checks the encoder's rate controllers in two ways. The building blocks, such as rounding, QP
 * arithmetic, the picture log, the complexity ring and the TM5 fit, are held against fixed values,
 * many of them worked out by hand. Then SimulatedStream closes the loop: it asks a controller for
 * a picture's QP, turns that QP into a size by a simple formula and reports the size back, and the
 * tests compare the bits spent with the bits allowed. The controllers carry state from picture to
 * picture, so each QP request is followed by its update before the next picture, in coding order.
 */
#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "orcane/encoder/ratecontrol/linear_fit.h"
#include "orcane/encoder/ratecontrol/lookahead_controller.h"
#include "orcane/encoder/ratecontrol/qp_modulation.h"
#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/encoder/ratecontrol/rate_model.h"
#include "orcane/encoder/ratecontrol/tm5_controller.h"
#include "orcane/encoder/ratecontrol/tm5_quantiser.h"
#include "tests/orcane/encoder/analysis_fixtures.h"

namespace orcane {
namespace {

using Kind = OrcRcPictureKind;
using Settings = OrcEncoderSettings;

TEST(RateMath, RoundingAndSaturation) {
  EXPECT_EQ(OrcRcRound1024(-1.0), -1.0000019073486328);
  EXPECT_EQ(OrcRcRound1024(0.0004), 1.9073486328125e-06);
  EXPECT_EQ(OrcRcRound1024(0), 0);
  EXPECT_EQ(OrcRcRound1024(1e300), 1e300);
  // Casting an infinity, a NaN or an out-of-range value straight to an integer is undefined in
  // C++. Here the result is the nearest limit, and 0 for NaN.
  EXPECT_EQ(OrcRcTruncate<int64_t>(INFINITY), INT64_MAX);
  EXPECT_EQ(OrcRcTruncate<int>(-1e12), INT32_MIN);
  EXPECT_EQ(OrcRcTruncate<int>(NAN), 0);
  EXPECT_EQ(OrcRcTruncate<uint32_t>(-3), 0u);

  EXPECT_EQ(OrcQpAddPenalty(30, 0), 30);
  EXPECT_EQ(OrcQpAddPenalty(30, -2999), 33);
  EXPECT_EQ(OrcRcQpAdjustByMeasure(32, 100, 300, {}), 40);
  EXPECT_EQ(OrcRcQpAdjustByMeasure(32, 100, 50, {}), 21);
  EXPECT_EQ(OrcRcQpAdjustByMeasure(32, 100, 100, {2, 3, false, 1}), 39);
  EXPECT_EQ(OrcRcQpAdjustByMeasure(32, 100, 100, {15, 8, false, 40}), 51);
  // With a first measure of 0 the QP comes back as it is, not even limited to 51.
  EXPECT_EQ(OrcRcQpAdjustByMeasure(60, 0, 100, {2, 3}), 60);
}

TEST(QpModulation, Escalates) {
  OrcRcQpModState state;
  OrcRcQpModSetBase(state, 30);
  int qp = OrcRcQpModulate(state, OrcRcQpModClear().mode, 0);
  // A value equal to the limit is not over it, so there is no next mode; 6 against 5 yields one at
  // each step below.
  EXPECT_FALSE(OrcRcQpModNextMode(state, 5, 5, false));
  // Each step is given the QP of the last one. The QP climbs from the base of 30 to 34, falls back
  // to 30 while the modes go on, and climbs again to 36, by which time vectors are held to whole
  // samples.
  for (const int expected : {31, 32, 33, 34, 30, 30, 30, 30, 32, 32, 33, 33, 33, 34, 35, 36}) {
    qp = OrcRcQpModulate(state, *OrcRcQpModNextMode(state, 6, 5, false), qp);
    EXPECT_EQ(qp, expected);
  }
  EXPECT_TRUE(state.fullPelOnly_);
  EXPECT_EQ(OrcRcQpModulate(state, *OrcRcQpModNextMode(state, 6, 5, true), 51), 51);
  EXPECT_FALSE(state.fullPelOnly_);
}

TEST(RateModel, LogsInCodingOrderUpToItsCapacity) {
  OrcRcModel model;
  ASSERT_EQ(OrcRcModelCreate(model, 3, {}), OrcOk);
  OrcRcModelAddFrame(model, {0, 0, 100, 25, 9000, 20, true, 0, 100});
  OrcRcModelAddFrame(model, {2, 200, 100, 30, 3000, 30, false, 50, 0});
  // Picture 3 is past the capacity of 3 and is not logged, nor is the second picture 1, which
  // finds the log full. So the durations add up to 300, and picture 1 comes third in coding order,
  // at index 2.
  OrcRcModelAddFrame(model, {3, 300, 100, 30, 1, 30});
  model.fPlanned_ = true;
  OrcRcModelAddFrame(model, {1, 100, 100, 30, 500, 40});
  OrcRcModelAddFrame(model, {1, 100, 100, 30, 500, 40});

  EXPECT_EQ(model.decodeOdrIdxOfFrame_[1], 2u);
  EXPECT_EQ(model.sumRefBits_, 9000u);
  EXPECT_EQ(model.sumWeightedQp_, 100 * 20 + 50 * 30u);
  EXPECT_EQ(model.sumDurations_, 300);
  EXPECT_EQ(model.frameRateX1024_, 25 * 1024u);
  // The range is in coding order and leaves out its end: 9000 + 3000.
  EXPECT_EQ(OrcRcStatsSumRange(model, 0, 2), 12000u);
  EXPECT_EQ(OrcRcStatsSumRange(model, 0, 3), 0u);
}

TEST(ComplexityRing, BlursOverItsWindow) {
  OrcRcLaRing ring;
  ASSERT_EQ(OrcRcLaRingInit(ring, false, 17, true), OrcOk);
  // For picture 2 the third value, 1011, is just over ten times the second, 101; for the others
  // 1000 is just under. Of the two checked below, picture 2 is a scene change and picture 1 is
  // not.
  for (uint32_t i = 0; i < 4; ++i) OrcRcLaStoreComplexity(ring, {i < 2 ? 100u : 400u, 101, i == 2 ? 1011u : 1000u}, i);
  EXPECT_DOUBLE_EQ(OrcRcLaBlurredComplexity(ring, 0, true, true), (0.5 * 100 + 0.6 * 400) / 1.1);
  EXPECT_DOUBLE_EQ(OrcRcLaBlurredComplexity(ring, 1, false, true), 100);  // It goes with the past.
  EXPECT_FALSE(ring.currFrameIsRCSceneChange_);
  EXPECT_DOUBLE_EQ(OrcRcLaBlurredComplexity(ring, 2, false, true), 400);
  EXPECT_TRUE(ring.currFrameIsRCSceneChange_);
  EXPECT_DOUBLE_EQ(OrcRcLaBlurredComplexity(ring, 4, false, true), 400);

  ASSERT_EQ(OrcRcLaRingInit(ring, true, 5, true), OrcOk);
  uint32_t index = 0;
  // The complexity is now a root: 20, then 20 + (28 - 20) / 8 = 21. A picture that is no anchor
  // leaves it alone, and after the sharp drop it is the mean of the last two anchors' roots, (28 +
  // 3) / 2 = 15.5.
  for (const auto& [sad, anchor, expected] :
       {std::tuple{400u, true, 20.0}, {784u, true, 21.0}, {9u, false, 21.0}, {9u, true, 15.5}}) {
    OrcRcLaStoreComplexity(ring, {sad}, index);
    EXPECT_DOUBLE_EQ(OrcRcLaBlurredComplexity(ring, index++, false, anchor), expected);
  }
  EXPECT_TRUE(ring.complexityDropped_);
}

TEST(LookaheadController, FirstPicturesAndBPictures) {
  OrcRcLookahead controller;
  ASSERT_EQ(OrcRcLaInit(controller, {}), OrcOk);
  const auto picture = [](uint32_t index, Kind kind, int qp = 0) {
    return OrcRcPicture{.displayOdrIdx = index, .kind = kind, .isReference = qp != 0, .bitRate = 300000, .qp = qp};
  };
  EXPECT_EQ(ComputePicQp(controller, picture(0, Kind::kI), nullptr, nullptr), 23);
  EXPECT_EQ(ComputePicQp(controller, picture(1, Kind::kP, 1), nullptr, nullptr), 19);
  EXPECT_EQ(OrcRcLaOversizeLimit(controller), 100000u);
  EXPECT_FALSE(OrcRcLaIsOversized(controller, 100000));
  EXPECT_TRUE(OrcRcLaIsOversized(controller, 100001));

  uint32_t index = 1000;
  // In the first row the references lie 3 before and 1 after, and the closer one counts more: (28
  // * 1 + 40 * 3) / 4 = 37, plus 2. The two P rows differ only in distance: a reference 128
  // pictures back no longer holds the QP near its own.
  for (const auto& [kind, before, after, distance, expected] : {std::tuple{Kind::kB, Kind::kP, Kind::kP, 3, 39},
                                                                {Kind::kB, Kind::kI, Kind::kP, 3, 30},
                                                                {Kind::kB, Kind::kI, Kind::kI, 3, 39},
                                                                {Kind::kP, Kind::kP, Kind::kP, 3, 30},
                                                                {Kind::kP, Kind::kP, Kind::kP, 128, 12}}) {
    const OrcRcPicture ref0 = picture(++index - distance, before, 28);
    const OrcRcPicture ref1 = picture(index + 1, after, 40);
    EXPECT_EQ(ComputePicQp(controller, picture(index, kind), &ref0, &ref1), expected);
  }
}

TEST(Tm5, QuantiserSearchAndFit) {
  const OrcRcTm5Params plain;
  const OrcRcTm5Params wide = {.rollover = true, .sceneHints = true, .rateTracking = true};
  // Even a quantiser of 1000 moves the QP only two steps from where the search starts, 30 to 32.
  // With the plain parameters the P results also stay within 18 to 48; the wide ones let them
  // reach 51.
  EXPECT_EQ(OrcRcTm5QpFromQr(plain, Kind::kP, 0, 17), 18);
  EXPECT_EQ(OrcRcTm5QpFromQr(plain, Kind::kP, 1000, 48), 48);
  EXPECT_EQ(OrcRcTm5QpFromQr(plain, Kind::kP, 1000, 30), 32);
  EXPECT_EQ(OrcRcTm5QpFromQr(plain, Kind::kP, 2.125, 19), 19);  // Halfway from 18.
  EXPECT_EQ(OrcRcTm5QpFromQr(wide, Kind::kP, 1000, 50), 51);
  EXPECT_EQ(OrcRcTm5QpFromQr(wide, Kind::kB, 1000, 42), 42);
  // 25 and a tenth more is 27.5, cut to 27. An earlier QP of 0 sets no limit.
  EXPECT_EQ(OrcRcTm5ClipQpStep(40, 25, 0.1f), 27);
  EXPECT_EQ(OrcRcTm5ClipQpStep(40, 0, 0.1f), 40);
  EXPECT_EQ(OrcRcTm5StatClass(1.5), 1);
  EXPECT_EQ(OrcRcTm5StatClass(1.5, 5.5), 5);
  EXPECT_EQ(OrcRcTm5StatClass(12, 5.5), 4);
}

TEST(Tm5, FitThroughAHistory) {
  using Query = OrcRcTm5FitQuery;
  std::array<float, 4> bits = {0, 500, 900, 7};
  // Pushed at the back, 9999 makes {500, 900, 7, 9999}. The push at the front then moves
  // everything back one place, and 9999 drops out again.
  OrcRcTm5HistoryPush(bits, 9999);
  OrcRcTm5HistoryPush(bits, 300, OrcRcTm5HistoryEnd::kFront);
  EXPECT_EQ(bits, (std::array<float, 4>{300, 500, 900, 7}));

  const float reciprocals[] = {1, 2, 4, 8};  // The last pair is off the line.
  // The first three pairs lie on bits = 200 * y + 100. So y = 3 gives 700, the reciprocal of 0.2
  // is 5 and gives 1100, and 100 bits lead back to 0.
  EXPECT_NEAR(OrcRcTm5FitPredict(bits, reciprocals, Query::kXAtY, 3), 700, 0.01);
  EXPECT_NEAR(OrcRcTm5FitPredict(bits, reciprocals, Query::kXAtReciprocalY, 0.2f), 1100, 0.01);
  EXPECT_NEAR(OrcRcTm5FitPredict(bits, reciprocals, Query::kYAtX, 100), 0, 0.01);
  EXPECT_EQ(OrcRcTm5Ratio(4, 2, 400), 200);
}

TEST(Tm5, FirstPicturesByHand) {
  Settings settings = {.codedHeight = 288, .bFrames = 0, .bPictures = 0, .rcMode = OrcRcMode::kTm5B, .bitRate = 600000};
  const auto flat = PaintedPicture(352, 288, [](int, int) { return 90; });
  OrcRcPicture picture = {.bitRate = 600000, .luma = flat->planes.luma, .stats = &flat->preMbStats};
  OrcRcTm5 controller;
  OrcRcTm5Init(controller, settings);

  // 30 frame budgets over 1 + 30 * 60 / 160 shares; then 3313453 / (48979 + 68135) + 0.75 by the flattest class.
  EXPECT_EQ(OrcRcTm5PictureQp(controller, picture, nullptr), 29);
  EXPECT_EQ(controller.I.T, 48979);
  // A flat macroblock has an activity of 1, and TM5 starts from an average of 400: (2 * 1 + 400) /
  // (1 + 2 * 400).
  EXPECT_NEAR(controller.picture.picnormact, 402.0 / 801, 0.001);
  OrcEncRcUpdateTm5(controller, 60000, 31);
  picture.displayOdrIdx = 1;
  picture.kind = Kind::kP;
  EXPECT_EQ(OrcRcTm5PictureQp(controller, picture, nullptr), 29);
  EXPECT_EQ(controller.P.T, 540000 / 30);
}

// A stand-in for the macroblock coder, in which a picture's size halves with every six QP steps.
struct SimulatedStream {
  Settings settings;
  int frames = 600;
  int keyInterval = 30;
  // The default captures `this`, so a stream has to stay where it was built: the function in a
  // copy would still read the settings of the first one.
  std::function<uint32_t(int frame)> bitRate = [this](int) { return settings.bitRate; };

  // The bits spent over the bits allowed.
  double Run() {
    SetUp();
    const int run = settings.bPictures + 1;
    Code(0, Kind::kI);
    // An anchor is coded before the B pictures that are shown ahead of it. Pictures after the last
    // anchor are left out of both the sizes and the allowance: of 600 in runs of 3, the last one
    // coded is 597.
    for (int anchor = run; anchor < frames; anchor += run) {
      Code(anchor, anchor % keyInterval == 0 ? Kind::kI : Kind::kP);
      for (int frame = anchor - run + 1; frame < anchor; ++frame) Code(frame, Kind::kB);
    }
    return std::accumulate(sizes.begin(), sizes.end(), 0.0) / allowed;
  }

  double MeanBits(int first, int end) const {
    return std::accumulate(sizes.begin() + first, sizes.begin() + end, 0.0) / (end - first);
  }

  // Reads the settings, so a test has to adjust them before Run. One painted picture serves the
  // whole stream; Code only rewrites its motion measures for each picture.
  void SetUp() {
    EXPECT_EQ(OrcRcLaInit(lookahead, settings), OrcOk);
    EXPECT_EQ(OrcRcCpbSetup(buffer, settings), OrcOk);
    OrcRcTm5Init(tm5, settings);
    source = PaintedPicture(settings.width, settings.codedHeight, [](int x, int y) { return Grain(x, y, 30); });
    OrcPreBlockStats(source->preMbStats, source->planes.luma, nullptr, OrcSimd::kSse2);
  }

  // The content gets three times as hard halfway.
  uint32_t Sad(int frame) const { return frame < frames / 2 ? 500 : 1500; }

  void Code(int frame, Kind kind) {
    // The look-ahead has to know the pictures up to its depth before a QP is asked for. `pushed`
    // keeps a picture from being entered twice when coding goes back to the B pictures.
    for (; pushed <= frame + settings.lookaheadDepth; ++pushed)
      OrcRcLaPushFrame(lookahead, {Sad(pushed), 2000, Sad(pushed)}, pushed);
    OrcPreMbStats& stats = source->preMbStats;
    stats.motionLookahead_ = stats.motionNext_ = stats.temporalMeasure_ = static_cast<uint16_t>(Sad(frame));
    OrcRcPicture picture = {static_cast<uint32_t>(frame), kind, kind != Kind::kB};
    picture.bitRate = bitRate(frame);
    picture.luma = source->planes.luma;
    picture.stats = &stats;

    const bool usesLookahead = settings.rcMode == OrcRcMode::kLookahead;
    picture.qp = usesLookahead ? ComputePicQp(lookahead, picture, &anchors[0], &anchors[1])
                               : OrcRcTm5PictureQp(tm5, picture, &buffer);
    // At a SAD of 500 a P picture takes 500 + 40 bits at QP 30 and 1000 + 40 at QP 24. The 40 are
    // spent whatever the QP.
    const double weight = kind == Kind::kI ? 4 : kind == Kind::kP ? 1 : 0.5;
    const auto bits = static_cast<uint32_t>(weight * Sad(frame) * std::exp2(-(picture.qp - 30) / 6.0)) + 40;
    if (usesLookahead) {
      OrcRcLaUpdate(lookahead, picture, bits, bits - 40);
    } else {
      OrcEncRcUpdateTm5(tm5, bits, picture.qp);
    }
    if (buffer.fActive_) underflows += OrcRcCpbUpdate(buffer, bits, 3000, false);
    // Done after coding, so a B picture finds the anchors on either side of it, and a P picture
    // finds the one before it in anchors[1].
    if (kind != Kind::kB) anchors = {anchors[1], picture};
    sizes.push_back(bits);
    allowed += picture.bitRate / 30.0;
    lastQp = picture.qp;
  }

  OrcRcLookahead lookahead;
  OrcRcTm5 tm5;
  OrcRcCpbModel buffer;
  std::unique_ptr<OrcAnalysedPicture> source;
  std::array<OrcRcPicture, 2> anchors;
  int pushed = 0;
  int underflows = 0;
  int lastQp = 0;
  std::vector<uint32_t> sizes;  // In coding order.
  double allowed = 0;
};

constexpr uint32_t kFrameBudget = 1000;

Settings StreamSettings(OrcRcMode mode, uint8_t bFrames) {
  Settings settings = {.width = 96, .codedHeight = 80, .bFrames = bFrames, .bPictures = bFrames, .rcMode = mode};
  settings.bitRate = 30 * kFrameBudget;
  settings.keyInterval = settings.rcGopLength = 30;
  settings.lookaheadDepth = 6;
  return settings;
}

TEST(RateControl, EveryControllerMeetsTheRate) {
  struct Case {
    const char* name;
    OrcRcMode mode;
    void (*adjust)(Settings&);
  };
  const Case cases[] = {
      {"look-ahead", OrcRcMode::kLookahead, [](Settings&) {}},
      {"A", OrcRcMode::kTm5A, [](Settings&) {}},
      {"A, rollover", OrcRcMode::kTm5A, [](Settings& s) { s.rcRollover = s.rcSceneHints = true, s.rcModel = false; }},
      {"A, groups outlast their length", OrcRcMode::kTm5A,
       [](Settings& s) { s.rcGopLength = 28, s.rcRollover = true; }},
      {"B, no buffer", OrcRcMode::kTm5B, [](Settings&) {}},
      {"B, no group length", OrcRcMode::kTm5B, [](Settings& s) { s.rcGopLength = 0, s.keyIntervalSeconds = 1; }},
      {"B, buffer", OrcRcMode::kTm5B,
       [](Settings& s) { s.rcRollover = s.rcSceneHints = true, s.cpbSeconds = 2, s.cpbBitRate = 40000; }},
  };
  for (const Case& test : cases) {
    for (const uint8_t bFrames : {0, 2}) {
      SimulatedStream stream = {StreamSettings(test.mode, bFrames)};
      test.adjust(stream.settings);
      EXPECT_NEAR(stream.Run(), 1, 0.15) << test.name << " with " << +bFrames;
      EXPECT_EQ(stream.underflows, 0) << test.name;
    }
  }
}

// Without a window the complexity is only the root of the SAD, so the model underrates a rise. The bits overspent by
// then push the QP up until the rate is met again, but are not won back.
TEST(RateControl, WithoutAWindowTheRateRecoversFromAChange) {
  for (const uint8_t bFrames : {0, 2}) {
    SimulatedStream stream = {StreamSettings(OrcRcMode::kLookahead, bFrames)};
    stream.settings.lookaheadDepth = 1;
    stream.Run();
    EXPECT_NEAR(stream.MeanBits(0, 300), kFrameBudget, 0.15 * kFrameBudget) << +bFrames;
    // The 150 pictures after the change at 300 are not judged, since the controller is still
    // recovering there.
    EXPECT_NEAR(stream.MeanBits(450, 570), kFrameBudget, 0.15 * kFrameBudget) << +bFrames;
  }
}

// A continuous stream saves nothing for later. Its QP moves only for a P picture below three quarters of nine tenths of
// the budget, or for one above the budget.
TEST(RateControl, ContinuousModeSettlesJustBelowTheRate) {
  SimulatedStream stream = {.settings = StreamSettings(OrcRcMode::kTm5A, 0), .keyInterval = 1000};
  stream.settings.rcContinuous = true;
  EXPECT_LE(stream.Run(), 1);
  // Each range begins 30 pictures after the start or after the change of content, when the QP has
  // had time to settle. From there every size has to lie between 675 and 1000 bits.
  for (const int first : {30, 330}) {
    const auto [least, most] = std::minmax_element(&stream.sizes[first], &stream.sizes[first + 269]);
    EXPECT_GT(*least, 0.75 * 0.9 * kFrameBudget) << first;
    EXPECT_LE(*most, kFrameBudget) << first;
  }

  // B pictures use what the P pictures leave.
  SimulatedStream withB = {StreamSettings(OrcRcMode::kTm5A, 2)};
  withB.settings.rcContinuous = true;
  EXPECT_NEAR(withB.Run(), 1, 0.15);
}

TEST(RateControl, ControllerBTracksAChangingRate) {
  SimulatedStream stream = {.settings = StreamSettings(OrcRcMode::kTm5B, 0), .keyInterval = 1000};
  stream.settings.rcRateTracking = stream.settings.rcRollover = true;
  stream.settings.rcTrackingGopLength = 32;
  // The allowance goes from 1000 to 3000 bits a picture at picture 200, and the content gets
  // harder at 300, so the controller meets two separate changes.
  stream.bitRate = [](int frame) { return frame < 200 ? 30000 : 90000; };
  EXPECT_NEAR(stream.Run(), 1, 0.05);
}

TEST(RateControl, ALongSurplusDoesNotTurnIntoADeficit) {
  // The unspent bits pass 2^31.
  for (const OrcRcMode mode : {OrcRcMode::kLookahead, OrcRcMode::kTm5A, OrcRcMode::kTm5B}) {
    SimulatedStream stream = {.settings = StreamSettings(mode, 0), .frames = 500, .keyInterval = 1000};
    // That is about 6.7 million bits a picture, so the surplus passes 2^31 after some 320 of the
    // 500 pictures. A total that wrapped to a negative number would look like a debt and push the
    // last QP above 18.
    stream.settings.bitRate = 200000000;
    stream.settings.rcGopLength = kOrcEndlessPeriod;
    stream.settings.rcRollover = stream.settings.rcSceneHints = true;
    stream.Run();
    EXPECT_LE(stream.lastQp, 18) << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace orcane
