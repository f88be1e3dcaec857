/*
 * Checks which frame type the pre-analysis gives each picture, and the measures, scene cuts and
 * recorded plans behind that choice. Most tests here run the whole analyzer: a script of letters
 * is painted into pictures, submitted one by one and drained, and the released pictures come back
 * as a string of type letters. Plan tests pass one OrcRcModel from a recording run to an applying
 * run, or edit it in between. The remaining tests call the pattern pickers, the key-to-cut step
 * and the scene-cut detectors directly on hand-made input.
 */
#include "orcane/encoder/preanalysis/pre_analyzer.h"

#include <functional>
#include <string>
#include <vector>

#include "orcane/common/picture_pool.h"
#include "orcane/encoder/preanalysis/gop_decider.h"
#include "orcane/encoder/preanalysis/keys_to_cuts.h"
#include "orcane/encoder/preanalysis/scene_cut.h"
#include "orcane/encoder/preanalysis/temporal_stats.h"
#include "orcane/encoder/ratecontrol/lookahead_controller.h"
#include "tests/orcane/encoder/analysis_fixtures.h"

namespace orcane {
namespace {

using Settings = OrcEncoderSettings;

// K is an IDR picture; small letters are not references.
char Letter(OrcFrameType type) {
  // The string literal is indexed by slice type: 0 gives P, 1 gives B and 2 gives I. The IDR test
  // comes first, as an IDR picture would otherwise show up as a plain I.
  const OrcPicCodingType coding = OrcGopSetCodingType(type, 0, 0);
  return coding.gopIdr ? 'K' : (coding.isReference ? "PBI" : "pbi")[OrcFrameTypeSliceType(type)];
}

// Motion search and temporal statistics are on and the look-ahead is 3 pictures deep, so a test
// only has to change what it is about. The B count goes into both bFrames and bPictures.
Settings BaseSettings(int bFrames) {
  Settings settings = {.width = 64, .codedHeight = 48};
  settings.bFrames = settings.bPictures = static_cast<uint8_t>(bFrames);
  settings.fastMbPath = true;
  settings.lookaheadDepth = 3;
  settings.lookaheadMotion = settings.temporalStatistics = 1;
  return settings;
}

// Plays a script with one letter for each picture: '.' pans on, 's' stands still, 'c' cuts to another scene, 'k' forces
// a key frame and 'a' an anchor. '|' drains in between, and '-' makes a single draining call.
class Analysis {
 public:
  // These checks are EXPECT and not ASSERT because a fatal assertion returns from its function,
  // which GoogleTest does not allow in a constructor.
  explicit Analysis(const Settings& settings, int threads = 1, OrcPrePlan plan = {})
      : settings_(settings), plan_(plan) {
    EXPECT_EQ(runner_.OrcJobRunnerCreate(threads), OrcOk);
    EXPECT_EQ(pool_.OrcPicPoolCreate(0, settings.width, settings.codedHeight), OrcOk);
    EXPECT_EQ(OrcRcLaInit(rateCtl, settings), OrcOk);
    EXPECT_EQ(OrcPreAnalyzerCreate(pre_, settings, runner_, &rateCtl), OrcOk);
  }

  std::string Play(std::string_view script) {
    for (const char step : script) {
      // A drain in mid-script goes on until nothing is pending, whereas '-' submits a single null
      // picture and may leave pictures inside the analyzer when the next one arrives.
      if (step == '|') {
        Drain();
      } else {
        Submit(step == '-' ? nullptr : NextPicture(step));
      }
    }
    Drain();
    // Each submitted picture must have come out by now, so a lost or repeated one fails here
    // whatever its type. The pool may have grown to one picture more than the analyzer can hold,
    // since NextPicture takes a picture before Submit hands it over.
    EXPECT_EQ(types_.size(), frames_);
    EXPECT_LE(pool_.Count(), OrcPreAnalyzerMaxHeld(*pre_) + 1);
    return types_;
  }

  OrcRcLookahead rateCtl;
  // The default does nothing but must be there, as Submit calls it for each released picture and
  // an empty std::function would throw.
  std::function<void(const OrcAnalysedPicture&)> onRelease = [](const OrcAnalysedPicture&) {};

 private:
  // Scene and pan move before painting, so a 'c' picture already shows the new scene. Only 's'
  // leaves the pan alone, which makes its content equal to that of the picture before; every other
  // letter shifts it by 2 samples, 'c' included.
  OrcAnalysedPicture* NextPicture(char step) {
    OrcAnalysedPicture* const picture = pool_.OrcPicPoolGet();
    scene_ += step == 'c';
    pan_ += step == 's' ? 0 : 2;
    Paint(picture->planes,
          [this](int x, int y) { return Hills(x + pan_, y, scene_) + Grain(x + pan_, y + scene_, 3); });
    // Assigning through the base reference replaces only the OrcPictureInput part of the picture.
    // The second-field flag is set afterwards: with field coding, pictures 1, 3, 5 and so on are
    // second fields.
    static_cast<OrcPictureInput&>(*picture) = {frames_, 100 * frames_, 3000,        0,
                                               30,      step == 'k',   step == 'a', settings_.fieldCoding};
    picture->isSecondField = settings_.fieldCoding && frames_ % 2 == 1;
    ++frames_;
    return picture;
  }

  void Submit(OrcAnalysedPicture* picture) {
    // Checks that pictures leave in display order without gaps, as the number of letters so far
    // must equal the index of the next one. The letter is added before the distance check, so
    // rfind also finds the picture itself: a K has distance 0, and the P of "KbP" has 2.
    std::span<OrcAnalysedPicture* const> released;
    ASSERT_EQ(OrcPreAnalyzerSubmit(*pre_, plan_, picture, released), OrcOk);
    for (OrcAnalysedPicture* out : released) {
      EXPECT_EQ(out->displayOdrIdx, types_.size());
      types_ += Letter(out->frameType);
      EXPECT_EQ(out->idrDistance, out->displayOdrIdx - types_.rfind('K'));
      onRelease(*out);
    }
  }

  void Drain() {
    // The limit of 100 calls turns an analyzer that never runs empty into a failed test and not an
    // endless loop.
    for (int calls = 0; OrcPreAnalyzerHasPending(*pre_) && calls < 100; ++calls) Submit(nullptr);
  }

  Settings settings_;
  OrcPrePlan plan_;
  OrcJobRunner runner_;
  OrcPicturePool<OrcAnalysedPicture> pool_;
  // Declared after the runner, the pool and rateCtl, so it is destroyed before them; it was
  // created with the runner and a pointer to rateCtl.
  OrcPreAnalyzerPtr pre_;
  uint32_t frames_ = 0;
  int scene_ = 0;
  int pan_ = 0;
  std::string types_;
};

// One script and the letters it must give. The hook is a plain function pointer, so only lambdas
// without captures fit.
struct TypeCase {
  const char* name;
  int bFrames;
  void (*adjust)(Settings&);
  const char* script;
  const char* types;
};

void Plain(Settings&) {}
void Pyramid(Settings& s) { s.bPyramidDepth = 4; }
void Analysed(Settings& s) { s.gopAnalysis = 1; }

// A B picture needs a later anchor, so the cases look at what happens when that anchor is missing.
// With two B pictures, six pictures give "KbbPbP", where the last takes the anchor's place; with
// one, four give "KbPp", where it becomes a non-reference P. In "key at a first field only", the
// 'k' at picture 4 gives a key, but the one at picture 7, a second field, does not.
const TypeCase kTypeCases[] = {
    {"one picture", 1, Plain, ".", "K"},
    {"simple pattern", 2, Plain, ".......", "KbbPbbP"},
    {"the stream ends in a run", 2, Plain, "......", "KbbPbP"},
    {"it ends in a run of one", 1, Plain, "....", "KbPp"},
    {"pictures follow a drain", 1, Plain, "..|...|.|..", "KpPbPpPp"},
    {"they follow an unfinished drain", 1, Plain, ".....-.-.", "KbPbPbP"},
    {"no look-ahead", 0, [](Settings& s) { s.lookaheadDepth = 0; }, "..|.", "KPP"},
    {"P instead of B", 2, [](Settings& s) { s.pInsteadOfB = 1; }, ".......", "KppPppP"},
    {"key period", 1, [](Settings& s) { s.keyInterval = 4; }, ".........", "KbPpKbPpK"},
    {"all key pictures", 1, [](Settings& s) { s.keyInterval = 1; }, "...", "KKK"},
    {"key interval in seconds", 0, [](Settings& s) { s.keyIntervalSeconds = 0.1f; }, ".......", "KPPKPPK"},
    {"I period", 1, [](Settings& s) { s.iPeriod = 4; }, ".......", "KbPbIbP"},
    {"forced keys", 1, Plain, "..kk..", "KPKIbP"},
    {"forced anchor", 3, Plain, "..a....", "KbPbbbP"},
    {"scene cut", 1, [](Settings& s) { s.sceneCutKeys = 1; }, ".....c....", "KbPbPKbPbP"},
    {"scene cut without keys", 1, Plain, ".....c...", "KbPbPbPbP"},
    {"rate tracking", 0, [](Settings& s) { s.rcRateTracking = true, s.keyInterval = 2; }, "....k...", "KPPPKPPP"},
    {"pyramid", 7, Pyramid, ".........", "KbBbBbBbP"},
    {"pyramid cut short by the end", 7, Pyramid, "......", "KbBbpP"},
    {"but not by an I picture", 7, [](Settings& s) { s.bPyramidDepth = 4, s.iPeriod = 5; }, "..........", "KbBbBIbBbP"},
    {"the end cuts it short behind one", 7, [](Settings& s) { s.bPyramidDepth = 4, s.iPeriod = 5; }, "......",
     "KbBbpI"},
    {"pyramid without B pictures", 0, Pyramid, "....", "KPPP"},
    {"pyramid in Baseline", 7, [](Settings& s) { Pyramid(s), s.pInsteadOfB = 1, s.spsProfileIdc = 66; }, ".....",
     "KpPpP"},
    {"fields", 2, [](Settings& s) { s.fieldCoding = true; }, "........", "KPbbPPPP"},
    {"key at a first field only", 2, [](Settings& s) { s.fieldCoding = true; }, "....k..k..", "KPPPKPbbPP"},
    {"steady motion", 4, Analysed, "...........", "KbbbbPbbbbP"},
    {"runs end at the B count", 2, Analysed, ".......", "KbbPbbP"},
    // Nine macroblocks, where width x height / 256 would be six.
    {"partial macroblocks", 4, [](Settings& s) { Analysed(s), s.width = s.codedHeight = 40; }, "...........",
     "KbbbbPbbbbP"},
    {"no motion", 4, Analysed, ".ssssss", "KbPbPbP"},
    {"anchor before the key", 4, [](Settings& s) { Analysed(s), s.keyInterval = 4; }, ".....", "KbbPK"},
};

TEST(PreAnalyzer, FrameTypes) {
  for (const TypeCase& test : kTypeCases) {
    Settings settings = BaseSettings(test.bFrames);
    test.adjust(settings);
    // Each case runs with one and with three threads on a fresh Analysis and must give the same
    // letters.
    for (const int threads : {1, 3}) EXPECT_EQ(Analysis(settings, threads).Play(test.script), test.types) << test.name;
  }
}

TEST(PreAnalyzer, ResultsDoNotDependOnTheThreads) {
  Settings settings = BaseSettings(1);
  settings.diffusionIterations = settings.motionMasking = 1;
  settings.wsadDenoise = settings.medianFilter = settings.unsharpLevel = settings.mbDenoiseMode = 1;
  // Collects one flat list of values per run. They are compared exactly, without a tolerance, so
  // even a different order of floating-point additions between threads could show up here.
  const auto trace = [&settings](int threads, bool frameThreads) {
    settings.frameThreads = frameThreads;
    std::vector<double> values;
    Analysis analysis(settings, threads);
    analysis.onRelease = [&](const OrcAnalysedPicture& picture) {
      const OrcPreMbStats& stats = picture.preMbStats;
      values.insert(values.end(), stats.mbMaskedRoot_.begin(), stats.mbMaskedRoot_.end());
      for (const OrcMbFlagRecord& record : picture.mbAnalysisMap.flags) values.push_back(record.zeroSad);
      // The factor 1.0 turns the values into doubles, as a braced list of doubles does not accept
      // a narrowing conversion from an integer variable. The blurred complexity is read at
      // release, while the controller's ring is in the state that this picture meets.
      values.insert(values.end(),
                    {picture.prevCorrelation_, 1.0 * stats.complexityRoot_, 1.0 * picture.mbAnalysisMap.intraMbCount_,
                     OrcRcLaBlurredComplexity(analysis.rateCtl.ring_, picture.displayOdrIdx, false, true)});
    };
    analysis.Play(".......c..|..ss..........");
    return values;
  };
  const std::vector<double> single = trace(1, false);
  EXPECT_EQ(trace(4, false), single);
  EXPECT_EQ(trace(7, true), single);
}

TEST(PreAnalyzer, WithoutTemporalStatisticsPredictionCountsAsFree) {
  // Any one of the three settings is enough to do without temporal statistics. The plus sign turns
  // each lambda into a function pointer, which gives the list a single element type.
  for (const auto adjust : {+[](Settings& s) { s.lookaheadMotion = 0; }, +[](Settings& s) { s.temporalStatistics = 0; },
                            +[](Settings& s) { s.lookaheadDepth = 0; }}) {
    Settings settings = BaseSettings(1);
    adjust(settings);
    Analysis analysis(settings);
    int checked = 0;
    analysis.onRelease = [&](const OrcAnalysedPicture& picture) {
      const OrcPreMbStats& stats = picture.preMbStats;
      const uint32_t spatial = OrcPreMbTemporalSqrt(uint32_t{stats.weightedDevRoot_} << 8);
      // The temporal measure is expected to be a sixteenth of the spatial one, rounded down: 160
      // gives 10.
      const uint32_t temporal = spatial >> 4;
      // With a temporal value of zero the checks below would say little, so the painted content
      // has to be busy enough.
      ASSERT_GT(temporal, 0u);
      EXPECT_EQ(stats.temporalMeasure_, temporal);
      EXPECT_EQ(stats.complexityRoot_, OrcPreMbTemporalSqrt(temporal * OrcPreMbTemporalSqrt(temporal * spatial)) + 1);
      ++checked;
    };
    analysis.Play(".....");
    // A failed ASSERT only leaves the callback, and a callback that never ran would check nothing;
    // the count shows that all five pictures got through.
    EXPECT_EQ(checked, 5);
  }
}

TEST(PreAnalyzer, APlanIsRecordedAndThenFollowed) {
  Settings settings = BaseSettings(2);
  settings.sceneCutKeys = 1;
  OrcRcModel log;
  // The plan has room for 10 pictures but the script has 11, so the last one lies beyond its end.
  // That is why the complexity check below clamps the index: picture 10 is compared with entry 9.
  ASSERT_EQ(OrcRcModelCreate(log, 10, settings), OrcOk);
  const std::string_view script = ".....c.....";
  // The recording run itself codes only P pictures after the first, although two B pictures are
  // allowed. The cut at picture 5 goes into the log, and the applying run then puts a key there.
  EXPECT_EQ(Analysis(settings, 2, {OrcPlanState::kRecording, &log}).Play(script), "KPPPPPPPPPP");
  EXPECT_TRUE(log.groupStartOfFrame_[5]);

  Analysis second(settings, 2, {OrcPlanState::kApplying, &log});
  second.onRelease = [&log](const OrcAnalysedPicture& picture) {
    EXPECT_EQ(picture.sceneChange, picture.displayOdrIdx == 5);
    EXPECT_GT(picture.preMbStats.complexityRoot_, 1);
    EXPECT_EQ(picture.preMbStats.complexityRoot_, log.measureOfFrame_[std::min(picture.displayOdrIdx, 9u)]);
  };
  EXPECT_EQ(second.Play(script), "KbbPPKbbPbP");

  // A run that is longer than the reordering window loses no picture.
  std::fill_n(&log.frameTypeOfFrame_[1], 4, OrcFrameType::kBNonRefLevel1);
  std::fill_n(&log.temporalLevelOfFrame_[1], 4, OrcTemporalLayers{1, 2});
  log.frameTypeOfFrame_[5] = OrcFrameType::kP;
  log.frameTypeOfFrame_[7] = OrcFrameType::kIdrMovable;
  // The movable key at frame 7 is two frames from the cut recorded at frame 5, within the window
  // of 3, so it moves there. Of the four planned B pictures in front of it, the first two come out
  // as non-reference P pictures and the last two stay B.
  OrcGopPlanKeysToCuts({OrcPlanState::kApplying, &log}, 10, 3);
  EXPECT_EQ(Analysis(settings, 1, {OrcPlanState::kApplying, &log}).Play("........"), "KppbbIbP");
}

// The frame types that a recorded plan holds, as their codes.
std::vector<int> PlannedTypes(const OrcRcModel& log) {
  std::vector<int> types;
  for (const OrcFrameType type : log.frameTypeOfFrame_) types.push_back(static_cast<int>(type));
  return types;
}

TEST(PreAnalyzer, ARecordedPlanHonoursForcedKeyFrames) {
  // Records a fresh plan of six pictures. The forced key at picture 2 shows as a P in the
  // recording run's own output; only the plan carries it.
  const auto planned = [](const Settings& settings) {
    OrcRcModel log;
    EXPECT_EQ(OrcRcModelCreate(log, 6, settings), OrcOk);
    EXPECT_EQ(Analysis(settings, 1, {OrcPlanState::kRecording, &log}).Play("..k..."), "KPPPPP");
    return PlannedTypes(log);
  };
  // The B picture before the key frame becomes an anchor, as it has nothing left to wait for.
  Settings settings = BaseSettings(2);
  EXPECT_EQ(planned(settings), (std::vector{0, 5, 0, 12, 12, 5}));

  // The planner lays out the rest itself.
  settings.planFrameTypes = settings.sceneCutKeys = 1;
  // Only the forced key gets a code of its own here, 19, and all other entries stay 0.
  EXPECT_EQ(planned(settings), (std::vector{0, 0, 19, 0, 0, 0}));
}

struct PatternSetup {
  int bFrames = 0;
  int levels = 1;
  int nonRefKind = 0;
  bool keyGuard = false;
};

// Codes and layers of the pictures 0, 1, ... as a pattern picks them, with no key rule firing after the first.
std::vector<std::pair<int, int>> Picked(const PatternSetup& setup, bool hierarchical,
                                        std::vector<uint16_t> costs = {}) {
  // One decider serves all pictures, since its place in the pattern carries over from one pick to
  // the next.
  OrcGopDecider gop;
  gop.bFrames_ = setup.bFrames;
  gop.levels_ = setup.levels;
  gop.nonRefKind_ = setup.nonRefKind;
  gop.keyGuard_ = setup.keyGuard;
  std::vector<std::pair<int, int>> picked;
  // Runs for at least eight pictures, or longer if there are more costs. Pictures beyond the list
  // cost 0.
  for (uint32_t frame = 0; frame < std::max<size_t>(costs.size(), 8); ++frame) {
    OrcAnalysedPicture picture;
    picture.displayOdrIdx = frame;
    picture.mbAnalysisMap.frameCost_ = frame < costs.size() ? costs[frame] : 0;
    // The largest value stands for no next picture: no cost can be more than twice as high, so
    // such a picture is not promoted.
    const OrcGopCues cues = {.nextCost = frame + 1 < costs.size() ? costs[frame + 1] : UINT32_MAX};
    const OrcGopChoice choice =
        hierarchical ? OrcGopPickTypeHierarchical(gop, picture, cues) : OrcGopPickTypeSimple(gop, picture, cues);
    picked.emplace_back(static_cast<int>(choice.type), choice.layer);
  }
  return picked;
}

TEST(GopPatterns, CodesAndLayers) {
  using Picks = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Picked({.bFrames = 2}, false),
            (Picks{{0, 0}, {12, 1}, {12, 1}, {5, 0}, {12, 1}, {12, 1}, {5, 0}, {12, 1}}));
  EXPECT_EQ(Picked({.bFrames = 2, .nonRefKind = 1}, false)[4], (std::pair{7, 1}));
  EXPECT_EQ(Picked({.bFrames = 7, .levels = 4}, true),
            (Picks{{0, 0}, {12, 3}, {10, 2}, {12, 3}, {13, 1}, {12, 3}, {10, 2}, {12, 3}}));
  // The nine zero costs only lengthen the run, so that picture 8, the anchor that closes the
  // pyramid, can be seen.
  EXPECT_EQ(Picked({.bFrames = 7, .levels = 4}, true, std::vector<uint16_t>(9))[8], (std::pair{5, 0}));
  EXPECT_EQ(Picked({.bFrames = 7, .levels = 1}, true)[3], (std::pair{5, 0}));
}

// With two levels, the odd positions of the pattern are non-reference P pictures; a promotion restarts the pattern.
TEST(GopPatterns, ACostlyNonReferencePictureIsPromoted) {
  const auto codes = [](bool keyGuard, const std::vector<uint16_t>& costs) {
    std::vector<int> codes;
    for (const auto& [code, layer] : Picked({1, 2, 1, keyGuard}, true, costs)) codes.push_back(code);
    return codes;
  };
  // Frame 1 costs more than twice frame 2, frame 4 just twice frame 5, and frame 6 has no next picture.
  const std::vector<uint16_t> costs = {0, 500, 249, 498, 200, 100, 900};
  // Frame 1 is promoted because 500 is more than 2 x 249 = 498. The pattern restarts there, so
  // frame 2 is non-reference and frame 3 an anchor. Frame 4 stays as it is, since 200 is not more
  // than 2 x 100.
  EXPECT_EQ(codes(false, costs), (std::vector{0, 5, 7, 5, 7, 5, 7, 5}));
  EXPECT_EQ(Picked({1, 2, 1}, true, costs)[1].second, 1);  // It keeps its layer.

  // Not within six pictures of an I picture.
  EXPECT_EQ(codes(true, {0, 500, 0, 0, 0, 0, 0, 900, 100}), (std::vector{0, 7, 5, 7, 5, 7, 5, 5, 7}));
}

// With scene-cut keys the I picture that falls due at frame 3 waits for the next anchor, frame 5. The first picture's
// plain type, given when frame 3 is already analysed, must not cancel it.
TEST(PreAnalyzer, ARecordedPlanKeepsTheKeyPicturesThatAreDue) {
  Settings settings = BaseSettings(4);
  Analysed(settings);
  settings.sceneCutKeys = 1;
  settings.iPeriod = 3;
  OrcRcModel log;
  ASSERT_EQ(OrcRcModelCreate(log, 12, settings), OrcOk);
  Analysis(settings, 3, {OrcPlanState::kRecording, &log}).Play("............");
  EXPECT_EQ(PlannedTypes(log), (std::vector{0, 12, 12, 12, 12, 3, 12, 12, 12, 12, 3, 12}));
}

TEST(KeysToCuts, TheNearestCutInsideTheWindowWins) {
  // A movable key picture at frame 5, and cuts at two frames.
  for (const auto& [first, second, atAnchor, expected] :
       {std::tuple{3, 7, false, 7}, {4, 7, false, 4}, {3, 6, true, 3}, {2, 8, false, 5}, {5, 6, false, 5}}) {
    OrcRcModel log;
    ASSERT_EQ(OrcRcModelCreate(log, 9, {}), OrcOk);
    // All other frames are made P, so that the key is the only intra picture and the loop below
    // can find where it went.
    std::fill_n(log.frameTypeOfFrame_.data(), 9, OrcFrameType::kP);
    log.frameTypeOfFrame_[5] = OrcFrameType::kIdrMovable;
    log.groupStartOfFrame_[first] = log.groupStartOfFrame_[second] = true;
    OrcGopPlanKeysToCuts({OrcPlanState::kApplying, &log}, 9, 3, atAnchor);
    for (int frame = 0; frame < 9; ++frame)
      EXPECT_EQ(OrcApiFrameTypeIsIntra(log.frameTypeOfFrame_[frame]), frame == expected) << first << ' ' << frame;
  }
}

TEST(SceneCut, ThresholdsFollowTheRecentCorrelation) {
  const auto before = PaintedPicture(320, 16, [](int, int) { return 0; });
  const auto picture = PaintedPicture(320, 16, [](int, int) { return 0; });
  // The current picture comes first and the one before it second.
  OrcAnalysedPicture* const window[] = {picture.get(), before.get()};
  picture->preMbStats.avgMbAbsDev_ = before->preMbStats.avgMbAbsDev_ = 512;

  // The detector keeps its state across the rows, so their order matters: 0.21 right after a cut
  // is not a cut, while 0.24 a few pictures later is one.
  OrcSceneCutStats detector;
  for (const auto& [correlation, cut] : {std::pair{0.44f, true},
                                         {0.21f, false},
                                         {0.19f, true},
                                         {0.9f, false},
                                         {0.26f, false},
                                         {0.6f, false},
                                         {0.24f, true},
                                         {0.6f, false},
                                         {0.8f, false},
                                         {0.44f, true}}) {
    picture->prevCorrelation_ = correlation;
    EXPECT_EQ(detector.Detect(window), cut) << correlation;
  }

  // A picture of 320 x 16 has 20 macroblocks. An excess of 501 needs 18 of them to count as intra,
  // 17 being too few; at 500 not even all 20 are enough, and at 1501 none is needed.
  for (const auto& [excess, intraMbs, cut] :
       {std::tuple{501, 17, false}, {501, 18, true}, {500, 20, false}, {1501, 0, true}}) {
    picture->mbAnalysisMap.motionMean = static_cast<uint16_t>(512 + excess);
    for (int i = 0; i < 20; ++i) picture->mbAnalysisMap.summaries[i].costs[0].sad = i < intraMbs;
    // A new detector for each row keeps the rows independent of each other.
    EXPECT_EQ(OrcSceneCutStatsMb().Detect(window), cut) << excess << " " << intraMbs;
  }
}

}  // namespace
}  // namespace orcane
