// What a valid stream does not show: that the normal path finds the motion that is there, keeps to its limits, and
// narrows its candidates by the intended rules.

#include "orcane/encoder/decision/rd_path.h"
#include "orcane/common/mv_prediction.h"
#include "orcane/encoder/decision/rd_shortlist.h"
#include "orcane/encoder/decision/rd_trials.h"
#include "orcane/encoder/lambda.h"
#include "orcane/encoder/motion/inter_prediction.h"
#include "orcane/encoder/preanalysis/square_refine.h"
#include "tests/orcane/encoder/slice_bench.h"

namespace orcane {
namespace {

// Forces the normal macroblock path, with a small search window and estimated intra trials. Tests
// change the settings further between construction and Encode.
struct RdBench : SliceBench {
  explicit RdBench(OrcSearchMode mode = OrcSearchMode::kWindow) {
    settings.fastMbPath = false;
    settings.searchMode = mode;
    settings.searchRange = 6;
    settings.searchMargin = 5;
    settings.intraTrialMode = OrcIntraTrialMode::kEstimate;
  }
};

// Coarse enough to interpolate, and fine enough for a 4x4 block to tell its vector.
double Ripples(double x, double y) { return Landscape(3 * x, 3 * y); }

class RdSearch : public testing::TestWithParam<OrcSearchMode> {};

TEST_P(RdSearch, FindsAKnownVectorInTheListThatHasIt) {
  for (const auto& [list, mv] : {std::pair{0, OrcMv{-13, 7}}, std::pair{1, OrcMv{18, -12}}}) {
    RdBench bench(GetParam());
    // An unrelated picture in list 0, so that a good match exists in list 1 alone.
    if (list == 1) bench.AddReference(0, Scatter, 0);
    bench.AddReference(list, Landscape, 16 * list);
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Moved(Landscape, mv), 16))) {
      EXPECT_EQ(mb.motion.mv[list][0], mv) << mb.x << ' ' << mb.y;
      EXPECT_EQ(mb.motion.refIdx[1 - list][0], kOrcRefUnused);
      // No residual is left at QP 16, which takes a nearly exact prediction.
      EXPECT_EQ(mb.coded.CodedBlockPattern(), 0);
    }
  }
}

TEST_P(RdSearch, SplitsWhereTheMotionDoes) {
  constexpr OrcMv kMvs[] = {{4, 0}, {0, -4}};
  // A layout holds two bits for each quadrant: 0xAA is 2 in all four, and 0x55 is 1 in all four.
  constexpr OrcLayout kAll8x4 = 0xAA, kAll4x8 = 0x55;
  // A size of 999 lies beyond the picture, so x / 999 stays 0 and the macroblock is not divided
  // that way.
  const struct {
    OrcLayout layout;
    int width, height;
  } cases[] = {{kOrcLayout16x8, 999, 8}, {kOrcLayout8x16, 8, 999}, {kOrcLayout8x8, 8, 8},
               {kAll8x4, 999, 4},        {kAll4x8, 4, 999},        {kOrcLayout4x4, 4, 4}};
  for (const auto& split : cases) {
    RdBench bench(GetParam());
    bench.settings.noIntraInP = true;
    bench.settings.pNoSub8x8 = std::min(split.width, split.height) == 8;
    // The window search splits quadrants only in a second look, where they have done well whole.
    if (GetParam() >= OrcSearchMode::kCoarseWindow) bench.settings.subPartitionMode = 4;
    bench.AddReference(0, Ripples, 0);
    // Serves picture positions and positions within a macroblock alike: 16 / 8 and 16 / 4 are
    // even, so the pattern starts anew with kMvs[0] in each macroblock.
    const auto mvAt = [&](int x, int y) { return kMvs[(x / split.width + y / split.height) % 2]; };
    const Scene scene = [&](double x, double y) { return Moved(Ripples, mvAt(x, y))(x, y); };
    int exact = 0;
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(scene, 14))) {
      // A macroblock counts only if its layout and all 16 of its block vectors are right.
      bool same = mb.motion.layout == split.layout;
      for (int block = 0; block < 16; ++block) same &= mb.motion.mv[0][block] == mvAt(block % 4 * 4, block / 4 * 4);
      exact += same;
    }
    // Only a search of every whole sample for every small block must find them all.
    const bool findsAll = bench.settings.pNoSub8x8 || GetParam() <= OrcSearchMode::kLocalExhaustive;
    EXPECT_GE(exact, findsAll ? 16 : 2) << "layout " << split.layout;
  }
}

TEST_P(RdSearch, StaysWithinTheLimitAndTheBand) {
  // The ramp is moved by 25 samples each way, far past the limit. The match gets better the
  // further a vector goes, so the search is driven against its limit, and with the other sign
  // against the opposite one.
  const Scene ramp = [](double x, double y) { return 30 + x + y; };
  for (const int sign : {-1, 1}) {
    RdBench bench(GetParam());
    bench.settings.maxVerticalMv = 9;
    bench.settings.subPartitionMode = 4;
    bench.settings.noIntraInP = true;
    // The band spans the rows of the picture, so a vector may not reach above the first or below
    // the last.
    bench.slice.band = OrcMeBand{0, kMbSize * SliceBench::kMbHeight - 1};
    bench.AddReference(0, ramp, 0);
    int longest = 0;
    ForEachVector(bench.Encode(Moved(ramp, {sign * 100, sign * 100}), 10), [&](const DecidedMb& mb, OrcMv mv) {
      longest = std::max({longest, std::abs(mv.x), std::abs(mv.y)});
      EXPECT_TRUE(bench.slice.band->Allows(mb.y, mv)) << mb.y << ": " << mv.y;
    });
    // Exactly 36 quarter samples: the limit of 9 samples is reached and not passed.
    EXPECT_EQ(longest, 4 * 9);
  }
}

// Runs each TEST_P above once for every mode listed. Some of their checks compare modes by order,
// so a new mode has to fit into that order.
INSTANTIATE_TEST_SUITE_P(Modes, RdSearch,
                         testing::Values(OrcSearchMode::kExhaustive, OrcSearchMode::kLocalExhaustive,
                                         OrcSearchMode::kCoarseExhaustive, OrcSearchMode::kCoarseWindow,
                                         OrcSearchMode::kWindow));

TEST(RdPath, ModesAboveTheWindowsRefineOnlyAroundThePredictor) {
  for (const uint8_t mode : {6, 255}) {
    // {-3, 2} lies within a sample of zero, {-13, 7} more than three samples away. As no
    // macroblock finds the long vector, it does not become a predictor for the next one either.
    for (const auto& [mv, reached] : {std::pair{OrcMv{-3, 2}, true}, std::pair{OrcMv{-13, 7}, false}}) {
      RdBench bench(static_cast<OrcSearchMode>(mode));
      OrcMdTools tools;
      ASSERT_EQ(OrcMdSettleTools(bench.settings, tools), OrcOk);
      bench.settings.noIntraInP = true;
      bench.AddReference(0, Landscape, 0);
      for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Moved(Landscape, mv), 16)))
        EXPECT_EQ(mb.motion.mv[0][0] == mv, reached) << int{mode} << ": " << mb.x << ' ' << mb.y;
    }
  }
}

// The band guards the skip alone: a direct prediction from outside it is still tried where no skip is.
TEST(RdPath, TheBandRulesOutASkipButNotADirectPrediction) {
  constexpr int kBandRows = 3 * kMbSize;
  constexpr int kLeavingRow = 2;  // Whose direct prediction from list 0, eight rows down, leaves the band.
  // Stripes do not change from row to row, so a vertical vector predicts as well as none, and the
  // direct prediction matches wherever it points.
  const Scene stripes = [](double x, double) { return Landscape(x, 0); };
  for (const bool fast : {false, true}) {
    SliceBench bench;
    bench.settings.fastMbPath = fast;
    bench.settings.bSkipOn = false;
    bench.settings.noIntraInB = true;
    bench.header.direct_spatial_mv_pred_flag = false;
    bench.slice.band = OrcMeBand{0, kBandRows - 1};
    const OrcEncoderPicture& before = bench.AddReference(0, stripes, 0);
    OrcEncoderPicture& after = bench.AddReference(1, stripes, 16);
    for (int address = 0; address < SliceBench::kMbCount; ++address) {
      OrcPartMotion& colocated = after.motion.Frame().data[address];
      // The colocated vector spans 16 rows between the two references. Temporal direct prediction
      // scales it to the picture between them, which leaves eight rows for list 0. The reference
      // set below has to be `before`, for that is where the vector points.
      colocated.SetPartition(0, kOrcWholeMb, 0, {0, 64});
      std::ranges::fill(colocated.refPic[0], OrcMakeRefId(before.id, kFrame));
    }
    // Where a search finds a prediction as good, the normal path may prefer it; its quadrants can still be direct.
    int offered = 0;
    // Counts the macroblocks of the leaving row that have a direct motion on offer in the normal
    // path; one for each column is expected at the end.
    bench.afterMb = [&](const OrcMbEncContext& ctx) {
      offered += !fast && ctx.mb.mbY == kLeavingRow && ctx.rd->hasSkipMotion;
    };
    // The noise leaves a residual to code, which a skip cannot carry but a direct prediction can.
    const Scene textured = [&](double x, double y) { return stripes(x, y) + Scatter(x, y) / 4 - 32; };
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(textured))) {
      if (fast && mb.y == kLeavingRow) {
        EXPECT_TRUE(mb.coded.IsDirect16x16()) << mb.x;
      }
    }
    EXPECT_EQ(offered, fast ? 0 : SliceBench::kMbWidth);
  }
}

// Each list finds its vector with its own weight; the two together are judged by their plain average.
TEST(RdPath, TheWindowSearchAveragesTwoListsWithoutWeights) {
  constexpr int kBiType = 3;  // B_Bi_16x16
  RdBench bench;
  bench.slice.weighted = true;
  bench.header.weights.luma_log2_weight_denom = 5;
  // A weight of 32 over 2^5 is 1, and the offset of -40 undoes the 40 added to this reference.
  // With its weight list 1 matches Landscape, while the plain average of both lists is some 20 too
  // bright.
  bench.header.weights.refs[1][0] = {.luma_weight_flag = true, .weight = {32}, .offset = {-40}};
  const OrcEncoderPicture& before = bench.AddReference(0, Landscape, 0);
  const OrcEncoderPicture& after = bench.AddReference(
      1, [](double x, double y) { return Landscape(x, y) + 40; }, 16);
  int checked = 0;
  bench.afterMb = [&](const OrcMbEncContext& ctx) {
    const OrcMdCandidateList& list = ctx.rd->lists.b;
    const auto bi = std::ranges::find_if(list.Modes(), [](const OrcMbModeDesc& mode) { return mode.type == kBiType; });
    ASSERT_NE(bi, list.Modes().end());
    // A mode's position in the candidate list is also its index in `searched`.
    const OrcMeModeMotion& searched = ctx.rd->searched[bi - list.Modes().begin()];
    // A type that was not searched has no cost to compare. The count at the end makes sure that
    // more than half of the macroblocks were checked.
    if (searched.cost == kNoCost) return;
    std::array<OrcMbPixels, 2> predictions;
    for (int list = 0; list < 2; ++list) {
      const OrcEncoderPicture& reference = list == 0 ? before : after;
      OrcMcLumaBlock(reference.refPlanes, searched.motion.mv[list][0], ctx.mb.Origin(), {}, predictions[list].luma);
    }
    uint32_t sad = 0;
    // Rebuilds the expected cost outside the search: the SAD against the rounded average, then for
    // each list the cost of the vector's difference from its median predictor.
    for (int i = 0; i < kMbSize * kMbPixelsPitch; ++i) {
      const int average = (predictions[0].luma[i] + predictions[1].luma[i] + 1) >> 1;
      sad += std::abs(ctx.mb.source.luma[i] - average);
    }
    uint32_t bits = 0;
    for (int list = 0; list < 2; ++list) {
      const OrcMv mvd = searched.motion.mv[list][0] - OrcMvPredMedian(OrcMvMbNeighbours(ctx.mb, list), 0);
      bits += OrcMeMvdCost(OrcMeLambda(ctx.rd->lambda), mvd.x, mvd.y, 0);
    }
    EXPECT_EQ(searched.cost, sad + bits) << ctx.mb.address;
    ++checked;
  };
  bench.Encode(Landscape);
  EXPECT_GT(checked, SliceBench::kMbCount / 2);
}

// The quantiser's restriction to whole samples holds for 8x8 blocks and larger; their splits are refined still.
TEST(RdPath, SplitsAreRefinedUnderAWholeSampleRestriction) {
  // Both x parts fall between samples, at 1.5 and 0.5, and the vectors alternate from one 4x4
  // block to the next. An exact prediction therefore takes both small splits and fractions.
  constexpr OrcMv kMvs[] = {{6, 0}, {2, -4}};
  RdBench bench;
  bench.settings.noIntraInP = true;
  bench.settings.subPartitionMode = 4;
  bench.AddReference(0, Ripples, 0);
  const auto mvAt = [&](int x, int y) { return kMvs[(x / 4 + y / 4) % 2]; };
  OrcEncoderPicture& picture =
      bench.AddPicture([&](double x, double y) { return Moved(Ripples, mvAt(x, y))(x, y); }, SliceBench::kPoc);
  picture.qpModulation.active_ = picture.qpModulation.fullPelOnly_ = true;
  int fractions = 0;
  for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(picture, 14))) {
    for (int block = 0; block < 16; ++block) {
      const OrcMv mv = mb.motion.mv[0][block];
      if (mv.x % 4 == 0 && mv.y % 4 == 0) continue;
      ++fractions;
      EXPECT_TRUE(OrcHasQuadrants(mb.motion.layout) && (mb.motion.layout >> 2 * (block / 4) & 3) != kOrcSplitNone);
    }
  }
  // Without this the loop would also pass if no fraction were found at all.
  EXPECT_GT(fractions, 0);
}

TEST(RdPath, TheExhaustiveSearchTriesEveryReferenceAndBothListsTogether) {
  RdBench bench(OrcSearchMode::kExhaustive);
  bench.settings.searchRange = 2;
  bench.settings.bSkipOn = bench.settings.bDirectOn = false;
  bench.AddReference(0, Scatter, 4);
  // The picture that fits is second in list 0, so a search that stopped at the first reference
  // would fail.
  bench.AddReference(0, Landscape, 0);
  for (const DecidedMb& mb : bench.Encode(Landscape)) EXPECT_EQ(mb.motion.refIdx[0][0], 1);

  bench.AddReference(
      1, [](double x, double y) { return Landscape(x, y) + 12; }, 16);
  // The source is 6 brighter than Landscape, halfway to the 12 of list 1. The average matches
  // exactly, while either list alone is 6 off.
  for (const DecidedMb& mb : bench.Encode([](double x, double y) { return Landscape(x, y) + 6; }))
    EXPECT_EQ(OrcMePartMotion::At(mb.motion, kOrcWholeMb).Direction(), kOrcPredBi);
}

TEST(RdPath, ADecodingCostLimitRulesOutDiagonalsAndPartitions) {
  RdBench bench;
  bench.AddReference(0, Landscape, 0);
  OrcEncoderPicture& picture = bench.AddPicture(Moved(Landscape, {5, 7}), SliceBench::kPoc);
  // The motion of {5, 7} needs fractions to be matched, so whole-sample vectors in unsplit
  // macroblocks can only come from the limits of this mode.
  OrcRcQpModulate(picture.qpModulation, 13, 24);
  ForEachVector(bench.Encode(picture), [](const DecidedMb& mb, OrcMv mv) {
    EXPECT_TRUE(IsFullPel(mv));
    EXPECT_EQ(mb.motion.layout, kOrcLayout16x16);
  });
}

// The changes add up from one Encode to the next. Skips are still demanded when they are switched
// off, for instance, and what then remains has to be another P type.
TEST(RdPath, EveryMacroblockKeepsACandidate) {
  RdBench bench;
  bench.AddReference(0, Landscape, 0);
  bench.lookAhead = false;
  for (const DecidedMb& mb : bench.Encode(Landscape)) EXPECT_TRUE(mb.coded.IsIntra());

  bench.slice.skipOnly = true;
  // Scatter is not predictable from Landscape, so these skips come from the rule and not from a
  // good match.
  for (const DecidedMb& mb : bench.Encode(Scatter)) EXPECT_TRUE(mb.coded.IsSkipped());

  bench.settings.pSkipOn = false;
  for (const DecidedMb& mb : bench.Encode(Landscape)) EXPECT_EQ(mb.coded.mbClass, OrcMbClass::kP);

  bench.settings.topListSize = 0;
  bench.settings.intra4x4Only = bench.settings.flatIntraSkip = true;
  OrcEncoderPicture& flat = bench.AddPicture(Landscape, SliceBench::kPoc);
  // Without variance every macroblock is flat, so flatIntraSkip applies on top of an empty top
  // list. The 4x4 intra type still has to remain.
  std::ranges::fill(flat.preMbStats.blkVar8x8_, 0);
  for (const DecidedMb& mb : bench.Encode(flat)) EXPECT_TRUE(mb.coded.IsIntraNxN());
}

TEST(RdPath, LikeNeighboursSpareTheIntraTrials) {
  // Encodes a picture with one shortcut set and counts the macroblocks whose intra cost was worked
  // out. The setting is passed as a pointer to member, so one run serves them all.
  const auto intraTrials = [](uint8_t OrcEncoderSettings::*shortcut, uint8_t mode) {
    RdBench bench;
    bench.settings.*shortcut = mode;
    bench.settings.lambdaCap = 0;  // A longer skip run costs no more.
    bench.AddReference(0, Landscape, 0);
    OrcEncoderPicture& picture = bench.AddPicture(Landscape, SliceBench::kPoc);
    // The picture equals its reference, so every macroblock ends as a skip. The shortcut thus
    // changes the number of trials and not the outcome.
    for (const DecidedMb& mb : bench.Encode(picture)) EXPECT_TRUE(mb.coded.IsSkipped());
    return std::ranges::count_if(picture.mbAnalysisMap.flags,
                                 [](const auto& mb) { return mb.intraCost.cost != kNoCost; });
  };
  EXPECT_EQ(intraTrials(&OrcEncoderSettings::skipTestMode, 0), SliceBench::kMbCount);
  // The first macroblock has no neighbours to go by, so one trial remains.
  EXPECT_EQ(intraTrials(&OrcEncoderSettings::intraCheckMode, 2), 1);
  EXPECT_EQ(intraTrials(&OrcEncoderSettings::skipTestMode, 2), 1);
}

TEST(RdPath, AHintNarrowsTheIntraModes) {
  RdBench bench;
  bench.settings.intraTrialMode = OrcIntraTrialMode::kEstimateWithHint;
  OrcMbActivityMap hints;
  ASSERT_EQ(OrcMbActivityMapCreate(hints, SliceBench::kMbWidth, SliceBench::kMbHeight), OrcOk);
  bench.slice.activity = &hints;
  // In H.264 the Intra 16x16 modes 0, 1 and 2 are vertical, horizontal and DC prediction. Columns
  // that are flat in themselves are continued from the row above.
  const std::pair<OrcMbActivity, int> cases[] = {
      {OrcMbActivity::kFlatColumns, 0}, {OrcMbActivity::kFlatRows, 1}, {OrcMbActivity::kFlat, 2}};
  for (const auto& [hint, mode] : cases) {
    for (OrcMbActRecord& record : hints.records_) record.mbCode = hint;
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Landscape)))
      EXPECT_TRUE(mb.coded.IsIntra16x16() && OrcIntra16x16ModeTable[mb.coded.mbTypeInClass] == mode);
  }
  // Each bit stands for a mode. Flat rows ask for mode 1, which this mask lacks, so the mask comes
  // back as it was and not empty.
  EXPECT_EQ(OrcMdIntraHintRestrict(0b110100, OrcMbActivity::kFlatRows), 0b110100u);
  EXPECT_EQ(OrcMdIntraHintRestrict(0b111111, OrcMbActivity::kSmooth), 0b111000u);
  EXPECT_EQ(OrcMdIntraHintRestrict(0b111111, OrcMbActivity::kSmoothAtHighQp), 0b101111u);
  EXPECT_EQ(OrcMdIntraHintRestrict(0b111111, OrcMbActivity::kTextured), 0b110000u);
}

TEST(RdPath, CostsAreAdjustedForCoarseSkipsAndDecodingWork) {
  OrcMdCost fine = OrcMdCostOf(3, 1000, 40), coarse = OrcMdCostOf(3, 1000, 200);
  OrcMdCostScaleSkip(fine);
  OrcMdCostScaleSkip(coarse);
  EXPECT_EQ(fine.cost, 1000u + 3 * 40);
  // At 200 bits the distortion counts twice, at 40 once. The bits are not scaled: 2000 + 600.
  EXPECT_EQ(coarse.cost, 2 * 1000u + 3 * 200);

  OrcMdCostAddPenalty(7, 1.5, fine);
  // 7 * 1.5 = 10.5 is cut to 10, and the cost grows by the same amount as the distortion.
  EXPECT_EQ(fine.distortion, 1010u);
  EXPECT_EQ(fine.cost, 1010u + 3 * 40);

  using enum OrcInterpolation;
  // The arguments are the quarter-sample fractions of x and y: both zero, one zero, both odd, and
  // both set with a half among them.
  EXPECT_EQ(
      (std::array{OrcMbCombineModes(0, 0), OrcMbCombineModes(0, 2), OrcMbCombineModes(1, 3), OrcMbCombineModes(3, 2)}),
      (std::array{kNone, kOneDirection, kDiagonal, kThroughCentre}));
}

TEST(SearchCentres, FollowTheLookAheadUnlessThePredictorIsBetter) {
  static constexpr OrcMv kMotion = {8, 0};
  constexpr int kAddress = 2 * SliceBench::kMbWidth + 2;
  // The predictor is kMotion throughout. {16, -8} is within 8 quarter samples of it and is taken
  // even at a high SAD; {17, 0} is 9 away and is not. {4012, 0} loses even at a SAD of 0. {-7, 0}
  // becomes a whole sample by cutting toward zero. The points are 9, the centre and its first
  // ring, or 25, the whole window of range 2; a quarter sample of difference in the surrounding
  // vectors is enough for the 25.
  const struct {
    OrcMv own, around;  // The look-ahead's vectors.
    uint16_t sad;
    bool useAnalysis;
    OrcMv centre;
    size_t points;
  } cases[] = {
      {{16, -8}, {16, -8}, 9999, true, {16, -8}, 9},  // Near the predictor.
      {{16, -8}, {16, -7}, 9999, true, {16, -8}, 25},
      {{-7, 0}, {-7, 0}, 0, true, {-4, 0}, 9},  // Far from it, and as good.
      {{17, 0}, {17, 0}, 9999, true, kMotion, 25},
      {{4012, 0}, {4012, 0}, 0, true, kMotion, 25},
      {{16, -8}, {16, -8}, 0, false, kMotion, 9},  // The predictor, in a coherent neighbourhood.
      {{16, -8}, {16, -7}, 0, false, kMotion, 25},
  };
  OrcMeSearchWindow window;
  ASSERT_EQ(OrcMeSearchOrderCreate(window, 2, 1), OrcOk);
  for (const auto& test : cases) {
    RdBench bench;
    const OrcEncoderPicture& reference = bench.AddReference(0, Landscape, 0);
    OrcMeCentre centre;
    bench.afterMb = [&](const OrcMbEncContext& ctx) {
      if (ctx.mb.address != kAddress) return;
      // Written over once the macroblock has been decided, so the made-up look-ahead vectors reach
      // only the call below and not the decision for this macroblock.
      OrcMbAnalysisMap& map = ctx.slice.picture->mbAnalysisMap;
      for (OrcMbMotionSummary& summary : map.summaries) summary.mv[0] = test.around;
      map.summaries[kAddress].mv[0] = test.own;
      map.summaries[kAddress].costs[0].sad = test.sad;
      OrcMeSearchRecord state = {&ctx.search, ctx.kernels, &map, {&reference.planes}, SliceBench::kMbCount, 400};
      OrcMeSearchMbSetup(state, ctx.mb, 0, nullptr);
      centre = OrcMeSearchCentres(state, window, test.useAnalysis)[0];
    };
    bench.Encode(Moved(Landscape, kMotion));
    EXPECT_EQ(centre.mv, test.centre) << test.own.x;
    EXPECT_EQ(centre.points, test.points) << test.own.x;
  }
}

// The predictor's quarter-sample prediction is what the look-ahead's vector must beat, and where a re-search starts: no
// whole sample matches as well, so the re-search keeps the one at or before the predictor, at the start's SAD.
TEST(SearchCentres, AReSearchStartsAtThePredictorsQuarterSamplePrediction) {
  static constexpr OrcMv kMotion = {-13, 7};
  static constexpr OrcMv kElsewhere = {40, -24};
  constexpr int kAddress = 2 * SliceBench::kMbWidth + 2;
  OrcMeSearchWindow window;
  ASSERT_EQ(OrcMeSearchOrderCreate(window, 2, 1), OrcOk);
  for (const bool lookAheadFoundAVector : {false, true}) {
    SCOPED_TRACE(lookAheadFoundAVector ? "beside a look-ahead vector" : "without one");
    RdBench bench;
    const OrcEncoderPicture& reference = bench.AddReference(0, Landscape, 0);
    OrcMv predictor;
    int between = 0, whole = 0;
    OrcMeCentre centre;
    OrcMbMotionSummary searched;
    bench.afterMb = [&](const OrcMbEncContext& ctx) {
      if (ctx.mb.address != kAddress) return;
      OrcMbAnalysisMap& map = ctx.slice.picture->mbAnalysisMap;
      OrcMeSearchRecord state = {&ctx.search, ctx.kernels, &map, {&reference.planes}, SliceBench::kMbCount, 400};
      OrcMeSearchMbSetup(state, ctx.mb, 0, nullptr);
      const auto sadAt = [&](OrcMv mv) {
        OrcMbPixels prediction;
        OrcMcLumaBlock(state.Planes(0, 0), mv, ctx.mb.Origin(), {}, prediction.luma);
        int sad = 0;
        for (int i = 0; i < kMbSize * kMbPixelsPitch; ++i) sad += std::abs(ctx.mb.source.luma[i] - prediction.luma[i]);
        return sad;
      };
      predictor = OrcMvPredMedian(OrcMvMbNeighbours(ctx.mb, 0), 0);
      between = sadAt(predictor);
      whole = sadAt(WholeSamples(predictor));

      OrcMbMotionSummary& summary = map.summaries[kAddress];
      summary = {};
      summary.mv[0] = kElsewhere;  // Not where a re-search starts.
      if (lookAheadFoundAVector) {
        // Worse than the prediction between the samples, better than the one at the whole sample before it.
        summary.refIdx[0] = 0;
        summary.direction = OrcMbMotionDirection::kList0;
        summary.costs[0].sad = static_cast<uint16_t>((between + whole) / 2);
      }
      centre = OrcMeSearchCentres(state, window, true)[0];
      // Copied after the call, since the re-search writes its result into the map.
      searched = summary;
    };
    bench.Encode(Moved(Landscape, kMotion));
    ASSERT_EQ(predictor, kMotion);
    // The midpoint above lies strictly between the two SADs only if they are at least 2 apart: for
    // 100 and 101 it would be 100 again.
    ASSERT_LT(between + 1, whole);

    EXPECT_EQ(centre.mv, WholeSamples(kMotion));
    EXPECT_EQ(searched.refIdx[0], 0);
    EXPECT_EQ(searched.mv[0], WholeSamples(kMotion));
    EXPECT_EQ(searched.costs[0].sad, between);
    // The cost is the bare SAD, with nothing added for the vector.
    EXPECT_EQ(searched.costs[0].cost, static_cast<uint32_t>(between));
  }
}

TEST(SearchWindow, HoldsItsRingsNearestFirst) {
  // OrcMeSearchOrderCreate fills a square: a range of 15 in steps of 2 goes 7 steps each way,
  // which makes 15 * 15 = 225 points, and 128 makes 257 * 257 = 66049.
  const struct {
    decltype(&OrcMeWindowBuild) build;
    int range, step;
    size_t count;
  } cases[] = {
      {OrcMeSearchOrderCreate, 0, 1, 1}, {OrcMeSearchOrderCreate, 15, 2, 225}, {OrcMeSearchOrderCreate, 128, 1, 66049},
      {OrcMeWindowBuild, 0, 1, 9},       {OrcMeWindowBuild, 0, 2, 1},          {OrcMeWindowBuild, 7, 1, 81},
      {OrcMeWindowBuild, 8, 2, 41},      {OrcMeWindowBuild, 16, 1, 353}};
  OrcMeSearchWindow window;
  for (const auto& test : cases) {
    ASSERT_EQ(test.build(window, test.range, test.step), OrcOk);
    EXPECT_EQ(window.points.size(), test.count) << test.range;
    EXPECT_TRUE(
        std::ranges::is_sorted(window.points, {}, [](OrcMv mv) { return std::max(std::abs(mv.x), std::abs(mv.y)); }));
  }
  // Sorting by distance does not settle the order within a ring. After the centre come the points
  // straight above and below, then the others row by row.
  const std::vector<OrcMv> firstRing = {{0, 0}, {0, -4}, {0, 4}, {-4, -4}, {4, -4}, {-4, 0}, {4, 0}, {-4, 4}, {4, 4}};
  EXPECT_TRUE(std::ranges::equal(window.points.span().first(kFirstRingPoints), firstRing));
}

TEST(RdShortlist, TheTopListKeepsTheFirstOfEqualsAndWhatIsNearTheBest) {
  OrcMdTopList top(3);
  int candidate = 0;
  // Only three fit: 1000, 1100 and the first 1200. The second 1200 does not displace its equal.
  for (const uint32_t cost : {1201, 1200, 1000, 1200, 1100}) top.Insert(candidate++, cost);
  const auto members = [&] { return std::array{top.Has(0), top.Has(1), top.Has(2), top.Has(3), top.Has(4)}; };
  top.OrcMdTrimTopList(true);
  EXPECT_EQ(members(), (std::array{false, true, true, false, true}));
  // The stricter trim also drops 1200, a fifth above the best, but keeps 1100.
  top.OrcMdTrimTopList(false);
  EXPECT_EQ(members(), (std::array{false, false, true, false, true}));
}

TEST(RdShortlist, MixedTypesNeedDirectionsThatDidWellAlone) {
  const auto type = [](OrcPredDir top, OrcPredDir bottom) { return OrcMbTypeInfo{kOrcLayout16x8, {top, bottom}}; };
  OrcMdDirectionPruning pruning(true);
  // The two costs belong to the upper and the lower half. List 0 does well only below (1200) and
  // list 1 only above (1400), so list 1 over list 0 is admitted and the reverse, 3000 and 2400, is
  // not.
  pruning.Record(type(kOrcPredL0, kOrcPredL0), {3000, 1200});
  pruning.Record(type(kOrcPredL1, kOrcPredL1), {1400, 2400});
  pruning.Record(type(kOrcPredBi, kOrcPredBi), {1000, 1000});
  EXPECT_FALSE(pruning.Admits(type(kOrcPredL0, kOrcPredL1)));
  EXPECT_FALSE(pruning.Admits(type(kOrcPredBi, kOrcPredL0)));
  EXPECT_TRUE(pruning.Admits(type(kOrcPredL1, kOrcPredL0)));
  EXPECT_TRUE(pruning.Admits(type(kOrcPredL1, kOrcPredBi)));
  // Nothing was recorded for 8x16, so its mixed types pass. Pruning built with false refuses a
  // mixed type even without a record.
  EXPECT_TRUE(pruning.Admits({kOrcLayout8x16, {kOrcPredL0, kOrcPredBi}}));
  EXPECT_FALSE(OrcMdDirectionPruning(false).Admits(type(kOrcPredL1, kOrcPredBi)));
}

TEST(RdShortlist, AQuadrantsVectorsMayOnlySpreadSoFar) {
  OrcPartMotion motion;
  motion.layout = kOrcLayout4x4;
  // These four blocks form the upper left quadrant. Their vectors are long but equal, and the
  // spread is what counts.
  motion.mv[0][0] = motion.mv[0][1] = motion.mv[0][4] = motion.mv[0][5] = {900, 900};
  // The vector spans 18 whole samples each way, and the three quarters beyond that in x do not
  // count. One quarter more in y reaches into a nineteenth sample and breaks the limit.
  motion.mv[0][15] = {4 * 18 + 3, -4 * 18};
  EXPECT_TRUE(OrcMdCheckSubMbRect(motion, 576));
  motion.mv[0][15].y -= 1;
  EXPECT_FALSE(OrcMdCheckSubMbRect(motion, 576));
}

}  // namespace
}  // namespace orcane
