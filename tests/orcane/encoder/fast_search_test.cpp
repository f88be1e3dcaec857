// What a valid stream does not show: that the fast path finds the motion that is there, and keeps to its limits.

#include <cmath>

#include "orcane/encoder/decision/fast_inter.h"
#include "tests/orcane/encoder/slice_bench.h"

namespace orcane {
namespace {

// Vectors are in quarter samples, so the five cover full, half and quarter positions. An exact
// match leaves no residual, hence the empty coded block pattern.
TEST(FastSearch, FindsAKnownVectorAndThenSkips) {
  for (const OrcMv mv : {OrcMv{12, -8}, OrcMv{-28, 24}, OrcMv{6, 2}, OrcMv{-13, 7}, OrcMv{1, -19}}) {
    SliceBench bench;
    bench.AddReference(0, Landscape, 0);
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Moved(Landscape, mv), 20))) {
      EXPECT_EQ(mb.motion.mv[0][0], mv) << mb.x << ' ' << mb.y;
      EXPECT_EQ(mb.coded.CodedBlockPattern(), 0);
      // A P skip can only take the predicted vector, which is the true one once the neighbours
      // have found it. Next to the border they may not have, so there only the vector is checked.
      if (mb.x > 1 && mb.y > 1) {
        EXPECT_TRUE(mb.coded.IsSkipped());
      }
    }
  }
}

// A P macroblock's first search predicts its predictor as it prices it, and a skip of that vector takes the luma as the
// search left it, which must be what the motion compensation would have made.
TEST(FastSearch, ASkipTakesTheLumaThatTheSearchPredicted) {
  for (const OrcMv mv : {OrcMv{12, -8}, OrcMv{-13, 7}}) {
    SliceBench bench;
    bench.AddReference(0, Landscape, 0);
    uint32_t skips = 0;
    int held = 0;
    bench.afterMb = [&](const OrcMbEncContext& ctx) {
      const bool skipped = std::exchange(skips, ctx.counters.pSkip) != skips;
      const OrcMeFastSearch& fs = ctx.fastSearch;
      // Without a valid prediction from the search there is nothing to compare, so such skips are
      // not counted as held.
      if (!skipped || !fs.skipPredValid[0]) return;
      const OrcMv predictor = fs.parts[kShape16x16][0].results[0][0].predictor;
      EXPECT_EQ(predictor, mv);
      alignas(16) uint8_t expected[kMbSize * kMbPixelsPitch];
      OrcMcLumaBlock(*ctx.search.references[0][0].mc.planes, predictor, ctx.mb.Origin(), {}, expected);
      EXPECT_TRUE(std::ranges::equal(expected, ctx.inter.pixels.luma)) << ctx.mb.address;
      ++held;
    };
    bench.Encode(Moved(Landscape, mv), 20);
    // The checks sit in a callback that often returns early. The count makes sure that they ran
    // for at least half of the macroblocks.
    EXPECT_GE(held, SliceBench::kMbCount / 2) << mv.x << ' ' << mv.y;
  }
}

// The second list makes these B pictures. The border needs no exception here, because the vector
// predicted without neighbours is zero, which is the right one.
TEST(FastSearch, StillPicturesAreSkippedThroughout) {
  for (const int lists : {1, 2}) {
    SliceBench bench;
    for (int list = 0; list < lists; ++list) bench.AddReference(list, Landscape, 16 * list);
    for (const DecidedMb& mb : bench.Encode(Landscape)) EXPECT_TRUE(mb.coded.IsSkipped());
  }
}

TEST(FastSearch, SplitsAMacroblockWhereTheMotionDoes) {
  constexpr OrcMv kFirst{8, 8}, kSecond{-8, -12};
  // Cells of 8 samples alternate, so position 7 is in the first kind, 8 in the second and 16 in
  // the first again. The pattern repeats in every macroblock.
  const auto odd = [](double position) { return static_cast<int>(position) / 8 % 2 == 1; };
  const struct {
    OrcLayout layout;
    std::function<bool(double, double)> isSecond;
  } cases[] = {{kOrcLayout16x8, [=](double, double y) { return odd(y); }},
               {kOrcLayout8x16, [=](double x, double) { return odd(x); }},
               {kOrcLayout8x8, [=](double x, double y) { return odd(x) != odd(y); }}};
  for (const auto& split : cases) {
    SliceBench bench;
    bench.AddReference(0, Landscape, 0);
    const auto mvAt = [&](double x, double y) { return split.isSecond(x, y) ? kSecond : kFirst; };
    const Scene scene = [&](double x, double y) { return Moved(Landscape, mvAt(x, y))(x, y); };
    int exact = 0;
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(scene, 14))) {
      // Blocks 0 and 15 are opposite corners. They differ for the two halved layouts, but in the
      // checkerboard both have kFirst, so there the layout check must show the split.
      exact +=
          mb.motion.layout == split.layout && mb.motion.mv[0][0] == mvAt(0, 0) && mb.motion.mv[0][15] == mvAt(15, 15);
    }
    EXPECT_GE(exact, 12) << "layout " << split.layout;
  }
}

TEST(FastSearch, PicksTheReferenceAndTheListThatMatch) {
  constexpr OrcMv kMv{8, -4};
  for (const int lists : {1, 2}) {
    SliceBench bench;
    bench.settings.noIntraInP = bench.settings.noIntraInB = true;
    bench.AddReference(0, Scatter, 6);
    // With one list, the matching picture follows the mismatched one and becomes reference 1 of
    // list 0. With two, it is alone in list 1 and list 0 must stay unused. Intra is forbidden, so
    // each macroblock has to choose among the references.
    bench.AddReference(lists - 1, Landscape, lists == 1 ? 4 : 10);
    for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Moved(Landscape, kMv)))) {
      EXPECT_EQ(mb.motion.refIdx[0][0], lists == 1 ? 1 : kOrcRefUnused);
      EXPECT_EQ(mb.motion.mv[lists - 1][0], kMv);
    }
  }
}

// The references carry the same speckle with opposite signs, so their average is the picture
// itself. Where Scatter is 160, one is 2 too bright and the other 2 too dark. Skip and direct are
// off because they could use both lists without a search for them.
TEST(FastSearch, AveragesTwoReferencesUnlessForbidden) {
  const auto speckled = [](double sign) -> Scene {
    return [=](double x, double y) { return Landscape(x, y) + sign * (Scatter(x, y) - 128) / 16; };
  };
  for (const bool forbidden : {false, true}) {
    SliceBench bench;
    bench.settings.bSkipOn = bench.settings.bDirectOn = false;
    bench.settings.noIntraInB = true;
    if (forbidden) bench.settings.excludedDirection = OrcExcludedDirection::kBi;
    bench.settings.halfPelSteps = bench.settings.quarterPelSteps = 0;
    bench.AddReference(0, speckled(1), 0);
    bench.AddReference(1, speckled(-1), 16);
    for (const DecidedMb& mb : bench.Encode(Landscape))
      EXPECT_EQ(OrcMePartMotion::At(mb.motion, kOrcWholeMb).Direction() == kOrcPredBi, !forbidden);
  }
}

TEST(FastSearch, SeesThroughAFadeWithWeights) {
  constexpr OrcMv kMv{16, 8};
  SliceBench bench;
  bench.settings.weightedP = bench.slice.weighted = true;
  bench.header.weights.luma_log2_weight_denom = 5;
  // The weight is 20 over 2^5, so a reference sample of 160 predicts 100, just as the fade makes
  // it. An unweighted prediction would leave a residual even at the right vector.
  bench.header.weights.refs[0][0] = {.luma_weight_flag = true, .weight = {20}};
  bench.AddReference(0, Landscape, 0);
  const Scene faded = [](double x, double y) { return Landscape(x, y) * 20 / 32; };
  for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Moved(faded, kMv)))) {
    EXPECT_EQ(mb.motion.mv[0][0], kMv);
    EXPECT_EQ(mb.coded.CodedBlockPattern(), 0);
  }
}

// A skipped neighbour's distortion is measured when asked for, against the plain prediction of the list.
TEST(FastSearch, ASkippedNeighbourIsMeasuredWithoutWeights) {
  SliceBench bench;
  bench.slice.weighted = true;
  bench.header.weights.luma_log2_weight_denom = 5;
  for (const int list : {0, 1}) bench.header.weights.refs[list][0] = {.luma_weight_flag = true, .weight = {20}};
  // This reference is used in the callback after another picture has been added, so the bench must
  // keep its pictures in place.
  const OrcEncoderPicture& before = bench.AddReference(0, Landscape, 0);
  bench.AddReference(1, Landscape, 16);
  const Scene faded = [](double x, double y) { return Landscape(x, y) * 20 / 32; };
  int measured = 0;
  bench.afterMb = [&](const OrcMbEncContext& ctx) {
    // Only macroblocks that were skipped without a search lack a stored distortion and need it
    // measured.
    if (!ctx.search.fastMotion[ctx.mb.address].notSearched) return;
    // As if the skip had predicted from list 0 alone.
    OrcPartMotion& motion = ctx.slice.picture->motion.Frame().data[ctx.mb.address];
    motion.SetPartition(1, kOrcWholeMb, kOrcRefUnused, {});
    OrcMbPixels plain;
    const OrcPoint origin = ctx.mb.Origin();
    // Nothing moves, so the plain prediction is the reference at the same position. With the
    // weights applied it would be 20 / 32 of that and match the source, giving a much lower
    // distortion.
    for (int y = 0; y < kMbSize; ++y)
      for (int x = 0; x < kMbSize; ++x)
        plain.luma[y * kMbPixelsPitch + x] = before.planes.luma(origin.x + x, origin.y + y);
    EXPECT_EQ(OrcMdFastDistortion(ctx, ctx.mb.address, 0),
              OrcMeSatd16x16(*ctx.kernels, ctx.mb.source.luma, plain.luma));
    ++measured;
  };
  bench.Encode(faded);
  EXPECT_GT(measured, SliceBench::kMbCount / 2);
}

// A ramp draws the search on for as many steps as it is given.
TEST(FastSearch, LongWalksStayWithinTheLimitAndThePlanes) {
  const Scene ramp = [](double x, double y) { return 30 + x + y; };
  for (const uint32_t limit : {5, 26, 511}) {
    for (const int sign : {-1, 1}) {
      SliceBench bench;
      bench.settings.maxVerticalMv = limit;
      bench.settings.hexagonSteps = bench.settings.halfPelSteps = bench.settings.quarterPelSteps = 255;
      bench.settings.noIntraInP = true;
      bench.AddReference(0, ramp, 0);
      int longest = 0;
      // The ramp is displaced by 100 samples each way, further than the two lower limits allow.
      // Vectors are in quarter samples and the limit in full ones, hence the factor of 4 in the
      // bounds.
      ForEachVector(bench.Encode(Moved(ramp, {sign * 400, sign * 400}), 10), [&](const DecidedMb&, OrcMv mv) {
        longest = std::max({longest, std::abs(mv.x), std::abs(mv.y)});
      });
      EXPECT_LE(longest, 4 * static_cast<int>(limit));
      // A search that stopped early would pass the upper bound too, so it must also get far: 16
      // for a limit of 5, 100 for 26, and 200, which is 50 samples, for 511.
      EXPECT_GE(longest, 4 * std::min<int>(limit - 1, 50));
    }
  }
}

// The true motion is itself diagonal, so the search has to settle for a worse vector. Skipping is
// off because a skip takes its vector from the neighbours.
TEST(FastSearch, RejectedDiagonalsAreNeverChosen) {
  SliceBench bench;
  bench.settings.pSkipOn = false;
  bench.AddReference(0, Landscape, 0);
  OrcEncoderPicture& picture = bench.AddPicture(Moved(Landscape, {5, 7}), SliceBench::kPoc);
  // This has to come before encoding, so the picture is added by hand and not made by Encode from
  // a scene.
  OrcRcQpModulate(picture.qpModulation, 13, 24);
  ForEachVector(bench.Encode(picture), [](const DecidedMb& mb, OrcMv mv) {
    EXPECT_FALSE(IsDiagonal(mv));
    EXPECT_EQ(mb.motion.layout, kOrcLayout16x16);
  });
}

// The larger moves lead out of the band from its second row, where a neighbour's vector is the best start.
TEST(FastSearch, NoVectorLooksOutOfItsBand) {
  constexpr int kLastRow = kMbSize * SliceBench::kMbHeight - 1;
  for (const int dy : {-70, -22, 22, 70}) {
    SliceBench bench;
    bench.slice.band = OrcMeBand{0, kLastRow};
    bench.settings.noIntraInP = true;
    bench.AddReference(0, Landscape, 0);
    ForEachVector(bench.Encode(Moved(Landscape, {0, dy})), [&](const DecidedMb& mb, OrcMv mv) {
      // The shift rounds down, also for negative vectors: -22 >> 2 is -6, so macroblock row 1
      // starts reading at 10. The six-tap filter for fractional positions needs two more rows
      // above, here from row 8, and three below.
      const int top = kMbSize * mb.y + (mv.y >> 2);
      const bool filtered = mv.y % 4 != 0;
      EXPECT_GE(top - (filtered ? 2 : 0), 0) << mb.y << ": " << mv.y;
      EXPECT_LE(top + 15 + (filtered ? 3 : 0), kLastRow) << mb.y << ": " << mv.y;
    });
  }
}

TEST(FastPath, ACutIsCodedIntraUnlessThatIsForbidden) {
  for (const bool forbidden : {false, true}) {
    SliceBench bench;
    bench.settings.noIntraInP = forbidden;
    bench.AddReference(0, Scatter, 0);
    for (const DecidedMb& mb : bench.Encode(OtherLandscape)) {
      // The first macroblock has no neighbours to predict intra from, so its choice is left open.
      if (mb.x + mb.y > 0) {
        EXPECT_EQ(mb.coded.IsIntra(), !forbidden);
      }
    }
  }
}

// The settings add up from one encode to the next, which makes the order part of the test.
// skipOnly is set while noInter and forcedIntra still hold, and it wins over both. Once P skips
// are switched off as well, the macroblocks become ordinary P ones.
TEST(FastPath, SliceFlagsAndTheRefreshOverrideTheDecision) {
  SliceBench bench;
  bench.AddReference(0, Landscape, 0);
  bench.slice.forcedIntra = {1, 19};
  for (const DecidedMb& mb : bench.Encode(Landscape)) EXPECT_EQ(mb.coded.IsIntra(), mb.x == 1 && mb.y % 3 == 0);

  bench.slice.noInter = true;
  for (const DecidedMb& mb : bench.Encode(Landscape)) EXPECT_TRUE(mb.coded.IsIntra());

  bench.slice.skipOnly = true;
  for (const DecidedMb& mb : bench.Encode(Scatter)) EXPECT_TRUE(mb.coded.IsSkipped());

  bench.settings.pSkipOn = false;
  for (const DecidedMb& mb : bench.Encode(Scatter)) EXPECT_EQ(mb.coded.mbClass, OrcMbClass::kP);
}

// From QP 50 a refresh in a still area falls to 22, further than mb_qp_delta reaches without wrapping.
TEST(FastPath, TheWrittenDeltaGivesTheQpThatWasUsed) {
  SliceBench bench;
  bench.settings.frameThreads = true;
  bench.slice.forcedIntra = {0, kOrcNoMb};
  bench.AddReference(0, Landscape, 0);
  OrcEncoderPicture& still = bench.AddPicture(Landscape, SliceBench::kPoc);
  still.mbAnalysisMap.flags[0].zeroSad = 0;
  const OrcMbSyntax refreshed = bench.Encode(still, 50)[0].coded;
  EXPECT_EQ(refreshed.qp, 22);
  // The step is 22 - 50 = -28, but mb_qp_delta ends at -26. The QP wraps at 52, so -28 + 52 = 24
  // is written, and 50 + 24 - 52 gives 22 again.
  EXPECT_EQ(refreshed.mb_qp_delta, 24);

  const std::atomic<uint32_t> spent = 101;
  // The whole slice is replaced, which also ends the refresh. With 101 bits spent of 100 the QP
  // rises from 20 to 40. The slice keeps a pointer to the counter, which must outlive the encode.
  bench.slice = {.noInter = true, .bitsSpent = &spent, .bitLimit = 100};
  EXPECT_EQ(bench.Encode(Scatter, 20)[0].coded.qp, 40);
}

TEST(FastPath, TemporalDirectNeedsTheColocatedReferenceInList0) {
  SliceBench bench;
  bench.header.direct_spatial_mv_pred_flag = false;
  const OrcEncoderPicture& before = bench.AddReference(0, Landscape, 0);
  OrcEncoderPicture& after = bench.AddReference(1, Moved(Landscape, {-16, 8}), 16);
  for (int address = 0; address < SliceBench::kMbCount; ++address) {
    OrcPartMotion& colocated = after.motion.Frame().data[address];
    colocated.SetPartition(0, kOrcWholeMb, 0, {-16, 8});
    // Odd addresses point to a picture that is not in list 0, so temporal direct has no reference
    // there. The later test of mb.x relies on an even picture width, where address and column are
    // odd together.
    std::ranges::fill(colocated.refPic[0], OrcMakeRefId(address % 2 ? 99 : before.id, kFrame));
  }
  for (const DecidedMb& mb : SliceBench::Interior(bench.Encode(Moved(Landscape, {-8, 4})))) {
    EXPECT_EQ(mb.coded.IsSkipped() || mb.coded.IsDirect16x16(), mb.x % 2 == 0);
    if (mb.coded.IsSkipped()) {
      // The current picture lies halfway, so list 0 gets half of {-16, 8}, which is {-8, 4}. List
      // 1 gets that minus the whole: -8 + 16 = 8 and 4 - 8 = -4.
      EXPECT_EQ(mb.motion.mv[1][0], OrcMv(8, -4));
    }
  }
}

// A faint spot in a still, smooth area is too much to drop at the bias' finer QP, and too little to search for.
TEST(FastPath, ABiasedMacroblockKeepsItsPredictionAndCodesTheRest) {
  const Scene flat = [](double, double) { return 100; };
  const struct {
    int lists;
    bool direct;
    OrcMbClass expected;
  } cases[] = {{1, true, OrcMbClass::kP}, {2, true, OrcMbClass::kB}, {2, false, OrcMbClass::kBSkip}};
  // Type 0 is the 16x16 prediction from list 0 in a P slice and direct 16x16 in a B slice, both of
  // which can carry a residual. Without direct no such type is left for the B case, so it ends as
  // a skip.
  for (const auto& biased : cases) {
    SliceBench bench;
    bench.settings.skipDistortionScale = 1;
    bench.settings.bDirectOn = biased.direct;
    for (int list = 0; list < biased.lists; ++list) bench.AddReference(list, flat, 16 * list);
    const Scene spot = [](double x, double y) { return x < 4 && y < 4 ? 106 : 100; };
    OrcEncoderPicture& picture = bench.AddPicture(spot, SliceBench::kPoc);
    for (OrcMbFlagRecord& record : picture.mbAnalysisMap.flags) record.zeroSad = 0;
    const OrcMbSyntax mb = bench.Encode(picture, 26)[0].coded;
    EXPECT_EQ(mb.mbClass, biased.expected);
    EXPECT_EQ(mb.mbTypeInClass, 0);
    // With nothing coded, the picture holds the prediction of 100 after encoding and no longer the
    // 106 of the spot.
    if (mb.CodedBlockPattern() == 0) {
      EXPECT_EQ(picture.planes.luma(0, 0), 100);
    }
  }
}

TEST(FastPath, IntraSwitchesAlwaysLeaveAType) {
  using S = OrcEncoderSettings;
  enum Expected { k16x16, k8x8, k4x4 };
  const struct {
    std::vector<bool S::*> switches;
    Expected expected;
  } cases[] = {{{&S::intra16x16Only}, k16x16},
               {{&S::intra4x4Only, &S::transform8x8}, k4x4},
               {{&S::intra8x8Only, &S::transform8x8}, k8x8},
               {{&S::iSliceIntra8x8Only, &S::transform8x8}, k8x8},
               {{&S::intra8x8Only}, k16x16},
               {{&S::intra4x4Only, &S::intra8x8Only, &S::transform8x8}, k16x16},
               {{&S::intra4x4Only, &S::noFastIntra4x4, &S::monochrome}, k16x16}};
  for (const auto& restricted : cases) {
    SliceBench bench;
    for (const auto member : restricted.switches) bench.settings.*member = true;
    for (const DecidedMb& mb : bench.Encode(Landscape))
      EXPECT_EQ(mb.coded.IsIntra16x16() ? k16x16 : mb.coded.transform_size_8x8_flag ? k8x8 : k4x4, restricted.expected);
  }
}

}  // namespace
}  // namespace orcane
