/*
 * Checks how a line of options becomes OrcEncoderSettings and what is derived from those settings
 * afterwards. Text goes through Parse or ParseInto, which split it and run OrcApiParseOptions; the
 * tests of levels then hand the result on to the level functions. The portable kernel option acts
 * on the whole process, so its test has to put the old level back.
 */
#include "orcane/api/options.h"

#include <gtest/gtest.h>

#include <tuple>

#include "orcane/os/cpu.h"

namespace orcane {
namespace {

using S = OrcEncoderSettings;
using std::tuple;

OrcStatus ParseInto(std::string text, S& settings) {
  testing::internal::CaptureStdout();
  const OrcStatus status = OrcApiParseOptions(OrcApiSplitOptions(text), settings);
  // A failure has to print its message to standard output and a success must not start with one,
  // so the output is captured and tied to the status.
  EXPECT_EQ(testing::internal::GetCapturedStdout().starts_with("SetErrAndBail() in line #"), status != OrcOk);
  return status;
}

S Parse(const std::string& text) {
  S settings;
  EXPECT_EQ(ParseInto(text, settings), OrcOk) << text;
  return settings;
}

TEST(Options, RejectsBadTokensAndCombinations) {
  for (const char* text : {"", "640", "-160"}) {
    S settings;
    EXPECT_EQ(ParseInto(text, settings), OrcErrParam) << text;
  }
  // Each entry follows a valid size, so the refusal is due to the switches. The 270 lines matter
  // for -150 1: with 272 the same switch is accepted further down.
  for (const char* switches : {"720",
                               "-00",
                               "-999",
                               "-20",
                               "-32 6",
                               "-190 2",
                               "-144 13",
                               "-144 16",
                               "-69 1 2 3",
                               "-24 3 1",
                               "-186 255 1",
                               "-72 1 2 2 0 0",
                               "-72 1 2 0 0",
                               "-180 0 1",
                               "-180 2 1 2 3",
                               "-214 3 1 2",
                               "-148",
                               "-150 1",
                               "-33",
                               "-15 1",
                               "-110 500 -28 20",
                               "-30 1 -20 0",
                               "-30 1 -21 nan",
                               "-101 i -111 2",
                               "-101 i -110 5",
                               "-71 1",
                               "-66 1",
                               "-66 1 -46 1 -73 0 -1",
                               "-73 0 1",
                               "-73 1 0",
                               "-66 1 -46 1 -73 1 0 -30 1"}) {
    S settings;
    EXPECT_EQ(ParseInto(std::string("480 270 ") + switches, settings), OrcErrParam) << switches;
  }
}

TEST(Options, ARejectionKeepsWhatWasStoredAndDerivesNothing) {
  S s;
  // Parsing goes from left to right and stops at -00. Width and QP are stored by then, but -20 5
  // is not reached, so the bit rate keeps its default, and the derived qpP and codedHeight are not
  // filled in.
  EXPECT_EQ(ParseInto("640 480 -08 30 -74 -00 -20 5", s), OrcErrParam);
  EXPECT_EQ(tuple(s.width, s.qp, s.qpP, s.bitRate, s.codedHeight), tuple(640, 30, 26, 200000u, 0));
}

TEST(Options, ConvertsValuesToTheWidthOfTheirFields) {
  const S s = Parse(
      " 640  480 -08 +276x -20 none -21 29.97 -63 -4 -131 -1 -212 300 -213 -5 -38 -1 -144 0 -24 3 -2 6 -42.0 -51"
      " -186 255 4 3 -72 1.5 900 1 0 7 -180 2 10 20 30 40 -214 3 5 6 7 -69 1 2 3 4 -190 1 -101");
  // 276 does not fit a byte and leaves 276 - 256 = 20, with the x behind it ignored; a word that
  // is no number counts as 0.
  EXPECT_EQ(tuple(s.width, s.codedHeight, s.qpB, s.bitRate, s.chromaQpOffset), tuple(640, 480, 20, 0u, -4));
  EXPECT_EQ(s.explicitFrameRate, 29.97f);
  // -1 wraps round to 65535 in 16 bits, while 300 and -5 are held to the range 0 to 255.
  EXPECT_EQ(tuple(s.lambdaCap, s.biDiscount, s.bInterDiscount), tuple(65535, 255, 0));
  EXPECT_FALSE(s.rcIntraOffset || s.noiseTagEnabled || s.pSkipOn || s.intra4x4Only || s.cpbMinimumMargin);
  EXPECT_TRUE(s.noFastIntra4x4 && s.cpbPartialDelay && s.cpbIntraOverrunCheck && s.frameThreads && s.cropEnabled);
  EXPECT_EQ(tuple(s.deblockAlphaOffset, s.deblockBetaOffset, s.sarHeight, s.cropValues.top), tuple(-2, 6, 3u, 3));
  EXPECT_EQ(tuple(s.scheduleCount, s.scheduleCapBits[1], s.scheduleWindowMs[1]), tuple(2, 30u, 40u));
  EXPECT_EQ(tuple(s.inert.listCount, s.inert.list[2], s.inert.list[3]), tuple(3, 7, 255));

  // Flags held in a word are on for any value but 0; bytes are unsigned.
  const S words = Parse("64 64 -106 256 -108 65536 -109 -1 -60 200 -61 255");
  EXPECT_TRUE(words.rcRollover && words.rcModel && words.rcSceneHints);
  EXPECT_EQ(tuple(int{words.topListSize}, int{words.statisticsMode}), tuple(200, 255));
  EXPECT_FALSE(Parse("64 64 -108 0").rcModel);
}

TEST(Options, ReadsACommandLine) {
  // The null pointer ends the list, so the -00 behind it, which would be refused, is not reached.
  const char* tokens[] = {"program", "in.yuv", "out.264", "176", "144", "2", "-08", "20", nullptr, "-00"};
  S s;
  ASSERT_EQ(OrcApiParseOptions(tokens, s, {.expectFileNames = true, .skipProgramName = true}), OrcOk);
  EXPECT_STREQ(s.outputName, "out.264");
  EXPECT_EQ(tuple(s.height, s.frameCount, s.qpI, s.bFrames), tuple(144, 2u, 20, 0));
}

#ifndef _WIN32
TEST(OptionsDeathTest, ARejectionCanEndTheProcessWithAFailure) {
  S settings;
  EXPECT_EXIT(OrcApiParseOptions({}, settings, {.exitOnError = true}), testing::ExitedWithCode(EXIT_FAILURE), "");
}
#endif

TEST(Options, SelectsThePortableKernelsForTheProcess) {
  // Parsing -130 changes the level of the process and not just the settings, so it is saved here
  // and put back for the tests that follow.
  const OrcSimd before = OrcSimdLevel();
  Parse("64 64 -130");
  EXPECT_EQ(OrcSimdLevel(), OrcSimd::kPortable);
  OrcSetSimdLevel(before);
}

TEST(Options, ModesFillInWhatWasNotGiven) {
  using enum OrcRcMode;
  // The first row shows the plain defaults. A mode can depend on the picture size: -129 gives
  // 1,500,000 bits per second at 640 by 480 and 6,000,000 at 800 by 600. The second -221 row
  // brings its own rate, profile, slices and key interval, and the mode leaves them alone.
  const struct {
    const char* text;
    uint32_t bitRate;
    OrcRcMode rcMode;
    int profile;
    double cpbSeconds;
    uint32_t cpbBitRate, slices, keyInterval;
    int bFrames, lookahead, passes;
  } cases[] = {
      {"640 480", 200'000, kFixedQp, 77, 0, 0, 1, kOrcNoPeriod, 1, 0, 0},
      {"320 240 -141", 500'000, kTm5B, 66, 1.0, 4'000'000, 2, 150, 1, 12, 0},
      {"640 480 -142", 1'000'000, kLookahead, 66, 1.0, 4'000'000, 5, 120, 1, 12, 10},
      {"720 480 -139", 6'000'000, kTm5B, 77, 0.4, 10'000'000, 5, 120, 1, 12, 0},
      {"1280 720 -140 -216", 6'000'000, kLookahead, 100, 0.1, 12'727'272, 1, kOrcEndlessPeriod, 31, 12, 10},
      {"1920 1080 -221", 6'000'000, kLookahead, 100, 0.1, 12'727'272, 8, 60, 1, 12, 0},
      {"1920 1080 -221 -153 77 -20 9 -34 3 -22 7 -72 2 5 0 0 0", 9, kLookahead, 77, 2.0, 5, 3, 7, 1, 12, 0},
      {"320 240 -116", 700'000, kTm5B, 66, 2.6, 768'000, 2, 150, 0, 6, 0},
      {"640 480 -129", 1'500'000, kTm5B, 66, 1.0, 4'000'000, 2, 120, 1, 6, 0},
      {"800 600 -129", 6'000'000, kTm5B, 66, 1.0, 768'000, 2, 90, 0, 6, 0},
      {"800 600 -117", 600'000, kTm5A, 66, 2.6, 768'000, 2, 90, 0, 6, 10},
      {"800 600 -128", 1'500'000, kTm5A, 66, 1.0, 4'000'000, 2, 90, 1, 6, 10},
      {"640 480 -74 -220 -101 i", 1'500'000, kTm5B, 77, 1.0, 300'000, 4, kOrcNoPeriod, 0, 0, 0},
      {"160 256 -101 i", 800'000, kTm5A, 77, 0, 0, 8, kOrcNoPeriod, 0, 0, 0},
      {"352 288 -101 b -20 90000", 90'000, kTm5A, 77, 0, 0, 5, 150, 1, 0, 0},
      {"800 600 -68 -101 c", 0, kFixedQp, 77, 0, 0, 9, 90, 1, 0, 0},
      {"352 288 -101 m", 0, kFixedQp, 77, 0, 0, 1, 150, 1, 6, 1},
      {"352 288 -67 -217", 200'000, kFixedQp, 77, 0, 0, 1, kOrcEndlessPeriod, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const S s = Parse(c.text);
    EXPECT_EQ(tuple(s.bitRate, s.rcMode, int{s.profileIdc}, s.cpbSeconds, s.cpbBitRate, s.sliceCount, s.keyInterval,
                    int{s.bFrames}, int{s.lookaheadDepth}, int{s.passCount}),
              tuple(c.bitRate, c.rcMode, c.profile, c.cpbSeconds, c.cpbBitRate, c.slices, c.keyInterval, c.bFrames,
                    c.lookahead, c.passes))
        << c.text;
  }
}

TEST(Options, DerivesDependentSettings) {
  // Fields halve the coded height, 272 / 2 = 136. The key interval of 31 comes down to 30, a
  // multiple of the group of two B frames and their anchor.
  const S fields = Parse("480 272 -150 1 -111 2 -22 31");
  EXPECT_EQ(tuple(fields.codedHeight, fields.bPictures, fields.refCount, fields.keyInterval), tuple(136, 4, 4, 30u));
  EXPECT_EQ(Parse("480 272 -150 1 -22 -1").keyInterval, 6u);
  EXPECT_EQ(Parse("64 64 -118 3").bPictures, 3);
  EXPECT_EQ(Parse("64 64 -118 9").bFrames, 31);
  EXPECT_TRUE(Parse("64 64 -192 0 -216").explicitMarking);
  EXPECT_TRUE(Parse("64 64 -192 1 -217").explicitMarking);
  EXPECT_EQ(Parse("64 64 -88 0.5").lookaheadDepth, 15);
  EXPECT_EQ(Parse("64 64 -77 2.0").extraHistory, 59);
  EXPECT_EQ(Parse("64 64 -23 1").bFrames, 0);
  EXPECT_EQ(Parse("64 64 -101 c -110 0").qpP, 40);
  EXPECT_EQ(Parse("64 64 -101 b -20 1500000").chromaQpOffset, -5);
  EXPECT_EQ(Parse("64 64 -101 b -20 1500001").chromaQpOffset, -3);
  EXPECT_EQ(Parse("64 64 -101 b -20 5 -22 4").rcGopLength, 3u);
}

TEST(Settings, MapsQualityOntoQps) {
  for (const auto& [quality, qp] :
       {std::pair{2000, 12}, {1023, 12}, {768, 19}, {767, 19}, {516, 26}, {256, 33}, {0, 40}}) {
    EXPECT_EQ(OrcApiQualityToQp(quality, kOrcBasicQualityBounds), qp) << quality;
  }
}

TEST(Settings, AGopIsNeverEmpty) {
  S s;
  s.keyInterval = 0;
  OrcApiSetGopDefaultsB(s);
  EXPECT_EQ(s.rcGopLength, 31u);
  s.keyIntervalSeconds = 2;
  OrcApiSetGopDefaultsB(s);
  EXPECT_EQ(s.rcGopLength, 60u);
}

TEST(Settings, ToolsGivenUpForAFirstPassComeBack) {
  const S full = Parse("1280 720 -74 -37 1");
  S s = full;
  OrcApiSettingsLowDelay(s);
  EXPECT_TRUE(s.analysisOnly && s.pNo16x8 && !s.cabac && s.searchMode == OrcSearchMode::kWindow);
  // The flag limits what comes back. With true, cabac and analysisOnly are restored, but the
  // partition and search limits stay until the call with false.
  OrcApiCopyToolFields(full, s, true);
  EXPECT_TRUE(!s.analysisOnly && s.pNo16x8 && s.cabac);
  OrcApiCopyToolFields(full, s, false);
  EXPECT_TRUE(!s.pNo16x8 && s.searchMode == full.searchMode && s.searchMargin == 16);
}

TEST(Levels, SelectsTheLowestThatItsCheckAccepts) {
  // 352 by 288 is 396 macroblocks, and 30 pictures a second make 11,880, exactly the limit of
  // Level 1.3. The 4096 by 16 picture is small, but a row of 256 macroblocks needs a frame limit
  // of 256 * 256 / 8 = 8192, which starts at Level 4.
  const std::pair<const char*, int> cases[] = {
      {"1920 1080 -20 6000000", 40},    {"1920 1080 -21 60", 42}, {"1920 1080 -21 61", 50}, {"352 288", 13},
      {"352 288 -20 769000", 20},       {"4096 16 -21 1", 40},    {"64 64 -105 255", 21},   {"64 64 -105 511", 31},
      {"64 64 -72 6 200000 0 0 0", 13}, {"1280 720 -34 61", 32}};
  for (const auto& [text, level] : cases) {
    S s = Parse(text);
    EXPECT_EQ(OrcApiSelectLevel(s), OrcOk) << text;
    EXPECT_EQ(s.levelIdc, level) << text;
    EXPECT_EQ(OrcApiCheckLevel(s), OrcOk) << text;
    // One row lower must fail the check, which proves the selected level is the lowest. This needs
    // a row below, so no case may select the first one.
    s.levelIdc = static_cast<uint8_t>(kOrcEncoderLevels[OrcLevelRow(level) - 1].level_idc);
    EXPECT_EQ(OrcApiCheckLevel(s), OrcErrRange) << text;
  }
  // 4096 by 2320 is 256 * 145 = 37,120 macroblocks, above the 36,864 of Level 5.1, and a 32 by 32
  // picture has four macroblocks for five slices.
  for (const char* text : {"4096 2320", "64 64 -20 240000001", "32 32 -34 5"}) {
    S s = Parse(text);
    EXPECT_EQ(OrcApiSelectLevel(s), OrcErrRange) << text;
  }
}

TEST(Levels, DerivesWhatIsSignalledAndConformsToIt) {
  const struct {
    const char* text;
    int profile, level;
    bool level1b;
    uint32_t verticalMv;
    bool cabac, transform8x8;
  } cases[] = {
      {"96 96 -20 92160", 77, 11, true, 63, true, false},
      {"96 96 -20 92160 -153 100", 100, 11, false, 127, true, true},
      {"720 480 -221", 77, 30, false, 255, true, false},
      {"352 288 -153 66", 66, 13, false, 127, false, false},
      {"352 288 -153 88", 77, 13, false, 127, false, false},
      {"352 288 -20 0 -08 10", 77, 22, false, 255, true, false},
      {"352 288 -150 1", 77, 30, false, 255, true, false},
      {"1280 720 -153 100", 100, 31, false, 511, true, true},
  };
  for (const auto& c : cases) {
    S s = Parse(c.text + std::string(" -37 1 -152 1 -25 600"));
    OrcApiDeriveSpsLevel(s);
    // The options added above ask for CABAC, the 8x8 transform and a search range of 600, so each
    // case has something to take back. The first call reports a change, and the second that
    // nothing is left to change.
    EXPECT_TRUE(OrcApiConformToLevel(s));
    EXPECT_FALSE(OrcApiConformToLevel(s));
    EXPECT_EQ(tuple(int{s.spsProfileIdc}, int{s.spsLevelIdc}, s.constraintSet3Flag, s.searchRange + s.searchMargin,
                    s.cabac, s.transform8x8),
              tuple(c.profile, c.level, c.level1b, c.verticalMv, c.cabac, c.transform8x8))
        << c.text;
    EXPECT_EQ(s.bFrames == 0, c.profile == 66) << c.text;
  }
}

}  // namespace
}  // namespace orcane
