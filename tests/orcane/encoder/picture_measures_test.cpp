/*
 * Checks the measures that are taken of a picture before it is coded: block statistics,
 * correlation, texture, temporal complexity and masking, motion averages, search results and
 * activity classes. Most tests paint a small picture from a formula, so that the expected numbers
 * can be worked out by hand, and then run the measure on its planes. The results build on each
 * other: the block statistics feed the temporal masking and the activity map, and the analysis map
 * collects the motion costs that its means are taken from. The SSE2 kernels are first compared
 * with the portable ones, because later tests use SSE2 alone.
 */
#include "orcane/encoder/preanalysis/activity_map.h"
#include "orcane/encoder/preanalysis/filters/block_diffusion.h"
#include "orcane/encoder/preanalysis/measure_kernels.h"
#include "orcane/encoder/preanalysis/search_map.h"
#include "orcane/encoder/preanalysis/temporal_stats.h"
#include "tests/orcane/encoder/analysis_fixtures.h"

namespace orcane {
namespace {

TEST(MeasureKernels, Sse2MatchesPortable) {
  const OrcPreKernels& portable = OrcPreKernelsFor(OrcSimd::kPortable);
  const OrcPreKernels& sse2 = OrcPreKernelsFor(OrcSimd::kSse2);
  // Few levels reach every step weight; two extreme ones reach the limits of every sum.
  for (const auto& [levels, gain] : {std::pair{256, 1}, {2, 255}, {4, 1}, {9, 1}, {17, 1}}) {
    // Two levels with a gain of 255 leave only black and white samples, the largest differences
    // there are.
    const auto picture = PaintedPicture(256, 32, [l = levels, g = gain](int x, int y) { return g * Grain(x, y, l); });
    for (int x = 0; x < 256; x += kMbSize) {
      const Block<const uint8_t> mb = picture->planes.luma.At(x, 0);
      EXPECT_EQ(sse2.measureMb(mb), portable.measureMb(mb));
      EXPECT_EQ(sse2.variances4x4(mb), portable.variances4x4(mb));
      // The macroblock below serves as the second picture, which is why the picture is 32 rows
      // high.
      EXPECT_EQ(sse2.sadMb(mb, mb.At(0, 16)), portable.sadMb(mb, mb.At(0, 16)));
      EXPECT_EQ(sse2.lumaTexture(mb), portable.lumaTexture(mb));
      EXPECT_EQ(sse2.chromaTexture(mb), portable.chromaTexture(mb));
      EXPECT_EQ(sse2.sumChromaRow(mb.data, 256 - x), portable.sumChromaRow(mb.data, 256 - x));
      // Shrinks by 17 for each macroblock, from 256 to 239 and finally 1, so every remainder
      // modulo 16 occurs and the tail of the vector loop is tested at each length.
      const int width = 256 - x - x / kMbSize;
      EXPECT_EQ(sse2.sumProductsRow(mb.data, mb.Row(1), width), portable.sumProductsRow(mb.data, mb.Row(1), width));
    }
  }
}

TEST(MeasureKernels, BlockVariances) {
  const auto spot = PaintedPicture(16, 16, [](int x, int y) { return x == 5 && y == 2 ? 255 : 0; });
  const auto variances = OrcPreKernelsFor(OrcSimd::kSse2).variances4x4(spot->planes.luma);
  // The spot lies in the second 4x4 block. Its variance is 65025 / 16 - (255 / 16)^2 = 3810.06,
  // truncated; the entries left out are zero.
  EXPECT_EQ(variances, (std::array<uint32_t, 16>{0, 3810}));
  // Columns of 0 and 16 have a mean of 8 and lie 8 away from it, so the variance is 64.
  EXPECT_EQ(OrcPreBlockVar<4>(PaintedPicture(16, 16, [](int x, int) { return x % 2 * 16; })->planes.luma), 64u);
}

TEST(BlockStats, FlatAndCheckeredMacroblocks) {
  // The first macroblock is flat and the second a checkerboard of 0 and 255, which gives the least
  // and the greatest deviation side by side.
  const auto picture = PaintedPicture(32, 16, [](int x, int y) { return x < 16 ? 100 : (x + y) % 2 * 255; });
  OrcPreMbStats& stats = picture->preMbStats;
  OrcPreBlockStats(stats, picture->planes.luma, nullptr, OrcSimd::kSse2);
  EXPECT_EQ(stats.mbAbsDev_[0], 0u);
  // Around a whole-number mean next to 127.5, half the samples are 127 away and half 128: 128 *
  // 255 = 32640. The root below, 180.67, is truncated.
  EXPECT_EQ(stats.mbAbsDev_[1], 32640u);
  EXPECT_EQ(stats.mbDevRoot_[1], 180);
  EXPECT_EQ(stats.mbMeanStep_[0], 28);
  EXPECT_EQ(stats.blkVar8x8_[7], 16257u);
  // (100 + 127.5) / 2 = 113.75, rounded to the nearest.
  EXPECT_EQ(stats.avgLuma_, 114u);
  // Weights 51 and 1: sqrt(32640 / 52) times the 59 of sqrt(256 * 28 / 2).
  EXPECT_EQ(stats.weightedDevRoot_, 1478);

  // Pairs of a noise strength and the factor, in 512ths, that it leaves of the deviation root. At
  // 20 that is 256 * 180 >> 9 = 90, half of the 180 measured without strengths; at 220 nothing is
  // left.
  for (const auto& [noise, factor] : {std::pair{19, 284}, {20, 256}, {79, 79}, {80, 70}, {220, 0}}) {
    std::array<uint8_t, 2 * kOrcStrengthsPerMb> strengths{};
    // Only the last strength of the second macroblock is set, so one value among zeros has to be
    // enough to take effect.
    strengths.back() = static_cast<uint8_t>(noise);
    OrcPreBlockStats(stats, picture->planes.luma, strengths.data(), OrcSimd::kSse2);
    EXPECT_EQ(stats.mbDevRoot_[1], factor * 180 >> 9);
  }

  // Cb and Cr alternate in a row, so an even column belongs to Cb. One sample raised by 64 among
  // 128 moves the mean by a half, which is 8 in sixteenths, and Cr must not move.
  picture->planes.chroma(2, 3) = 128 + 64;
  OrcPreChromaMeans(stats, picture->planes.chroma, OrcSimd::kSse2);
  EXPECT_EQ(stats.avgCbX16_, 16u * 128 + 8);
  EXPECT_EQ(stats.avgCrX16_, 16u * 128);
}

TEST(BlockStats, Correlation) {
  const auto correlation = [](auto current, auto previous) {
    return OrcPreCorrelation(PaintedPicture(100, 60, current)->planes.luma,
                             PaintedPicture(100, 60, previous)->planes.luma, 100, 60, OrcSimd::kSse2);
  };
  const auto grain = [](int x, int y) { return Grain(x, y, 256); };
  const auto flat = [](int, int) { return 77; };
  // An inverted picture correlates fully, since the sign is dropped. From column 100 on the
  // relation is broken on purpose: a sample counted beyond the width would lower the result.
  EXPECT_FLOAT_EQ(correlation(grain, [](int x, int y) { return x < 100 ? 255 - Grain(x, y, 256) : 0; }), 1);
  // Two flat pictures have no variance to divide by and count as equal, whereas a flat one against
  // grain counts as unrelated.
  EXPECT_EQ(correlation(flat, flat), 1);
  EXPECT_LT(correlation(grain, flat), 0.01);
  EXPECT_LT(correlation(grain, [](int x, int y) { return Grain(x + 1, y, 256); }), 0.05);

  // The sample sums of a bright picture of this size exceed 2^31.
  alignas(16) std::array<uint8_t, 4096> row;
  // Values of 255, 254 and 253 average 254, and 4096 * 2304 of them add up to about 2.4 * 10^9.
  for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>(255 - x % 3);
  alignas(16) std::array<uint8_t, 4096> shifted = row;
  std::rotate(shifted.begin(), shifted.begin() + 1, shifted.end());
  // A stride of 0 reads the same row 2304 times, so no large picture is needed. Shifting a period
  // of three by one sample gives a correlation of -0.5, of which the magnitude is returned.
  EXPECT_NEAR(OrcPreCorrelation({row.data(), 0}, {shifted.data(), 0}, 4096, 2304, OrcSimd::kSse2), 0.5, 0.01);
}

TEST(MbTexture, CountsStepsWhereChromaIsFlat) {
  // Macroblock 0 has hard vertical edges; 1 and 2 share a gentle ramp that rises by one every
  // second row.
  const auto picture = PaintedPicture(48, 16, [](int x, int y) { return x < 16 ? (x % 8 < 4 ? 0 : 100) : 50 + y / 2; });
  // The only difference between macroblocks 1 and 2. This one chroma sample takes the texture mean
  // from 3 to 210.
  picture->planes.chroma(32 + 2, 4) += 14;
  OrcMbTexture& texture = picture->mbTexture;
  OrcPreMbTextureCompute(texture, picture->planes.luma, picture->planes.chroma, OrcSimd::kSse2);
  EXPECT_EQ(OrcMbTextureMean(texture, 0), 448);
  EXPECT_EQ(OrcMbTextureMean(texture, 1), 3);
  EXPECT_EQ(OrcMbTextureMean(texture, 2), 210);

  EXPECT_TRUE(OrcMbTextureClass(texture, 1, true, 29));
  EXPECT_TRUE(OrcMbTextureClass(texture, 1, true, 30));
  EXPECT_FALSE(OrcMbTextureClass(texture, 0, true, 29));
  // Little texture brings the bound down to 12, while the strongly textured macroblock keeps the
  // 32 it was given.
  EXPECT_EQ(OrcMbTextureQpBound(texture, 1, 32), 12);
  EXPECT_EQ(OrcMbTextureQpBound(texture, 0, 32), 32);
}

TEST(TemporalStats, SquareRoot) {
  // Roots are rounded to the nearest, so 2 gives 1 and 3 gives 2. The method is an approximation:
  // for the largest input it ends about 0.15 percent below the true root.
  for (const auto& [x, root] : {std::pair{0u, 0u},
                                {1, 1},
                                {2, 1},
                                {3, 2},
                                {16, 4},
                                {100, 10},
                                {65025, 255},
                                {65536, 256},
                                {1000000, 1000},
                                {UINT32_MAX, 65437}}) {
    EXPECT_EQ(OrcPreMbTemporalSqrt(x), root) << x;
  }
}

TEST(TemporalStats, ComplexityStopsAtSceneCuts) {
  const uint16_t cost[] = {9000, 100, 100, 400, 1000, 9000};
  bool cut[] = {true, false, false, false, true, false};
  OrcPreMbStats stats = {.weightedDevRoot_ = 400};  // Its root, times 16, is 320.
  // The pointers stand at the picture itself, index 2. Three entries count up to and including it,
  // and three after it.
  const OrcPreCostHistory history = {cost + 2, cut + 2, 3, 3};

  OrcPreTemporalComplexity(stats, history, true);
  // The 9000 at index 0 lies behind a cut and must not enter: it would swamp the two costs of 100.
  EXPECT_NEAR(stats.temporalMeasure_, 16 * std::sqrt(100 * 9 / 8), 1);
  EXPECT_NEAR(stats.complexityRoot_, std::sqrt(169 * 320) + 1, 1);
  EXPECT_EQ(stats.motionNext_, 400u);
  // Weights of 3, 2 and 1, with 3 added to round the division by 6. Unlike the complexity, the
  // lookahead does not stop at the cut.
  EXPECT_EQ(stats.motionLookahead_, (3 * 400 + 2 * 1000 + 9000 + 3) / 6u);

  // With a cut at the picture itself, only the following pictures can tell anything. 400 counts
  // twice and 1000 once, which makes 600, and the 9000 after the next cut stays out.
  cut[2] = true;
  OrcPreTemporalComplexity(stats, history, false);
  EXPECT_NEAR(stats.temporalMeasure_, 16 * std::sqrt((2 * 400 + 1000) / 3), 1);
  EXPECT_NEAR(stats.complexityRoot_, std::sqrt(392 * 320) + 1, 1);

  // With no picture on either side the prediction is taken as free: 320 / 16 = 20, and sqrt(20 * sqrt(20 * 320)) = 40.
  OrcPreTemporalComplexity(stats, {cost + 2, cut + 2, 0, 0}, false);
  EXPECT_EQ(stats.temporalMeasure_, 20);
  EXPECT_EQ(stats.complexityRoot_, 41);
  EXPECT_EQ(stats.motionLookahead_, 0u);
  EXPECT_EQ(stats.motionNext_, 0u);

  OrcPreTemporalComplexity(stats, {}, false);
  // Without any history the deviation stands alone: 320 + 1.
  EXPECT_EQ(stats.complexityRoot_, 321);
  EXPECT_EQ(stats.temporalMeasure_, 20);
  EXPECT_EQ(stats.motionLookahead_, 0u);
}

TEST(TemporalStats, MaskingLowersOnlySlowWellPredictedTexture) {
  const auto picture = PaintedPicture(32, 16, [](int, int) { return 0; });
  OrcPreMbStats& stats = picture->preMbStats;
  OrcMbAnalysisMap& map = picture->mbAnalysisMap;
  stats.mbDevRoot_[0] = stats.mbDevRoot_[1] = 64;
  // The two macroblocks have the same deviation and the same SAD, so only the motion of the second
  // can explain different results.
  map.summaries[0] = {.mv = {OrcMv{0, 0}}, .costs = {{{.sad = 300}}}};
  map.summaries[1] = {.mv = {OrcMv{80, 0}}, .costs = {{{.sad = 300}}}};
  const OrcMbAnalysisMap* maps[] = {&map, &map, &map};

  // In a picture this small any motion at all is fast.
  OrcPreMbTemporalMask(stats, maps, {32, 16, false});
  EXPECT_EQ(stats.mbMaskedRoot_[0], 32);  // sqrt((sqrt(300 * 3 / 4) + 1) * 64)
  EXPECT_EQ(stats.mbMaskedRoot_[1], 64);
  OrcPreMbTemporalMask(stats, maps, {32, 16, true});
  EXPECT_EQ(stats.mbMaskedRoot_[0], 23);
  // One map is not enough history for masking, so the root stays at 64.
  OrcPreMbTemporalMask(stats, std::span(maps).first(1), {32, 16, true});
  EXPECT_EQ(stats.mbMaskedRoot_[0], 64);
}

TEST(AnalysisMap, FlagsAndMeans) {
  const auto picture = PaintedPicture(64, 32, [](int, int) { return 0; });
  OrcMbAnalysisMap& map = picture->mbAnalysisMap;
  OrcMbMotionAverages(map, nullptr, true);
  // No macroblock has a motion cost yet, and the mean says so with a marker rather than with 0,
  // which would read as perfect prediction.
  EXPECT_EQ(map.motionMean, kOrcNoMean);

  for (const auto& [index, sad] : {std::pair<int, uint16_t>{0, 1000}, {1, 600}}) {
    picture->preMbStats.mbAbsDev_[index] = 72;
    picture->preMbStats.mbMeanStep_[index] = 1;
    map.summaries[index].direction = OrcMbMotionDirection::kList1;
    // The costs go into list 1, as the direction says; a mean that read list 0 would not find
    // them.
    map.summaries[index].costs[1].sad = sad;
  }
  OrcMbMotionAverages(map, &picture->preMbStats, true);
  EXPECT_EQ(map.motionMean, 800);
  EXPECT_EQ(map.motionMeanCapped, 400);
  EXPECT_EQ(OrcMbMotionMeansOf(map, &picture->preMbStats, false).plain, 1000);

  for (int i = 0; i < 3; ++i) OrcMbFlagRecordSet(map.flags[i], OrcMbClass::kPSkip, 0, {}, {});
  OrcMbFlagRecordSet(map.flags[3], OrcMbClass::kB, 2, {}, {});
  // I_PCM is intra but not Intra_16x16, so the 16x16 percentage below has to stay at 0.
  OrcMbFlagRecordSet(map.flags[4], OrcMbClass::kIntra, kOrcIPcm, {}, {});
  EXPECT_EQ(OrcMbAnalysisSkipPercent(map), 38u);
  EXPECT_EQ(OrcMbAnalysisPercent(map, &OrcMbKindFlags::usesList0), 38u);
  EXPECT_EQ(OrcMbAnalysisPercent(map, &OrcMbKindFlags::intra16x16), 0u);
  // (8 / 2 + 100 x count) / 8: the skips use list 0, B_L1_16x16 list 1 alone.
  EXPECT_EQ(OrcMbAnalysisList0Percent(map), 38u);
  EXPECT_EQ(OrcMbAnalysisList1Percent(map), 13u);
  EXPECT_EQ(OrcMbAnalysisMapMbKind(map, 4), OrcMbKind::kIntra);

  // The vectors alternate between (0, 0) and (6, 8). Their mean is (3, 4), and each lies 5 away
  // from it.
  for (int i = 0; i < map.mbCount; ++i) map.summaries[i].mv[0] = {i % 2 * 6, i % 2 * 8};
  OrcMbAnalysisMvSpread(map);
  EXPECT_EQ(map.mvSpread, 5u);

  const uint16_t series[] = {10, 20, 40};
  OrcMbAnalysisTemporalAverages(map, {series + 1, series + 2}, 0, 2);
  EXPECT_DOUBLE_EQ(map.temporal[1].before, 20);
  OrcMbAnalysisTemporalAverages(map, {series + 1, series + 1}, 1, 2);
  // The middle value counts twice: (10 + 2 * 20 + 40) / 4 = 22.5.
  EXPECT_DOUBLE_EQ(map.temporal[0].around, 22.5);
}

TEST(SearchMap, PartitionsAndPartialCopy) {
  OrcMbSearchResult source = {.mvBits = 7};
  OrcMbSearchResultInitShape(kShape8x8, source);
  EXPECT_EQ(source.partitionCount, 4);
  EXPECT_EQ(std::pair(+source.partitions[2].x, +source.partitions[2].y), std::pair(0, 8));
  // An 8x8 shape uses partitions 0 to 3. This stale vector in the next one must not disturb the
  // test for uniform motion, but the change to partition 3 below must.
  source.partitions[4].mv[0] = {4, 0};
  EXPECT_TRUE(OrcMbSearchResultUniform(source));
  source.partitions[3].mv[1] = {4, 0};
  EXPECT_FALSE(OrcMbSearchResultUniform(source));

  OrcMbSearchResult copy;
  // A partial copy takes the partitions in use and leaves the rest of the target alone: no bit
  // count, and nothing in partition 4. The full copy further down brings both.
  OrcMbSearchResultCopy(true, source, copy);
  EXPECT_FALSE(OrcMbSearchResultUniform(copy));
  EXPECT_EQ(copy.mvBits, 0u);
  EXPECT_TRUE(copy.partitions[4].mv[0].IsZero());
  OrcMbSearchResultCopy(false, source, copy);
  EXPECT_EQ(copy.mvBits, 7u);
  EXPECT_EQ(copy.partitions[4].mv[0], OrcMv(4, 0));
}

TEST(SearchMap, StartsReset) {
  OrcMbSearchMap map;
  ASSERT_EQ(OrcMbSearchMapCreate(map, 40, 20), OrcOk);
  // 40x20 samples are rounded up to 3 x 2 macroblocks.
  EXPECT_EQ(map.results.size(), 6u);
  EXPECT_EQ(map.sadMean, -1);
  for (const OrcMbSearchResult& result : map.results) {
    EXPECT_EQ(result.cost, kOrcNoSearchCost);
    EXPECT_EQ(result.partitions[15].cost, kOrcNoSearchCost);
    EXPECT_EQ(result.partitions[15].refIdx, (std::array<uint8_t, 2>{kOrcListNotSearched, kOrcListNotSearched}));
  }
}

TEST(ActivityMap, ClassesAtLowAndHighQp) {
  const auto picture = PaintedPicture(80, 16, [](int x, int y) {
    // One macroblock of each kind: flat, vertical ramp, horizontal ramp, diagonal ramp and
    // checkerboard.
    const int ramps[] = {0, 4 * y, 4 * (x % 16), 3 * (x % 16 + y), (x + y) % 2 * 100};
    return 60 + ramps[x / 16];
  });
  OrcPreBlockStats(picture->preMbStats, picture->planes.luma, nullptr, OrcSimd::kSse2);
  OrcMbActivityMap map;
  ASSERT_EQ(OrcMbActivityMapCreate(map, 5, 1), OrcOk);
  const auto painted = [&map] {
    std::array<uint8_t, 80 * 16> image;
    OrcMbActivityMapPaint(map, {image.data(), 80});
    // The first sample stands for each of the first four macroblocks. The fifth is read from its
    // record, because a textured macroblock is painted with the codes of its blocks.
    return std::array<int, 5>{image[0], image[16], image[32], image[48], static_cast<int>(map.records_[4].mbCode)};
  };

  OrcMbActivityMapApply(map, picture->planes.luma, 34, picture->preMbStats);
  EXPECT_EQ(painted(), (std::array{0, 1, 2, 3, 15}));
  // QP 35 is where the high-QP rule starts: the four smooth kinds fall together into class 5. Only
  // at 51 does the checkerboard join them.
  OrcMbActivityMapApply(map, picture->planes.luma, 35, picture->preMbStats);
  EXPECT_EQ(painted(), (std::array{5, 5, 5, 5, 50}));
  OrcMbActivityMapApply(map, picture->planes.luma, 51, picture->preMbStats);
  EXPECT_EQ(painted(), (std::array{5, 5, 5, 5, 5}));
  OrcMbActivityMapDirectional(map, picture->planes.luma);
  EXPECT_EQ(painted(), (std::array{0, 1, 2, 50, 50}));
  // Apply runs again to put every macroblock back to 5, so that the result below comes from the
  // flat test and not from the directional pass before it.
  OrcMbActivityMapApply(map, picture->planes.luma, 51, picture->preMbStats);
  OrcMbActivityMapFlatTestAll(map, picture->planes.luma);
  EXPECT_EQ(painted(), (std::array{0, 1, 2, 50, 50}));
}

TEST(ActivityMap, PaintsBlockCodesInScanOrder) {
  OrcMbActivityMap map;
  ASSERT_EQ(OrcMbActivityMapCreate(map, 2, 1), OrcOk);
  map.records_[0].mbCode = OrcMbActivity::kTextured;
  // Distinct codes, so that two swapped blocks cannot go unnoticed.
  for (uint8_t block = 0; block < 16; ++block) map.records_[0].blkCode[block] = 100 + block;
  map.records_[1].mbCode = OrcMbActivity::kSmoothAtHighQp;
  std::array<uint8_t, 32 * 16> image{};
  OrcMbActivityMapPaint(map, {image.data(), 32});

  // H.264 6.4.3: the 4x4 row and column of each luma4x4BlkIdx.
  constexpr int kRow[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
  constexpr int kColumn[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
  for (int block = 0; block < 16; ++block) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // Block 6, for example, has row 1 and column 2 and so fills the samples from x = 8, y = 4.
        EXPECT_EQ(image[(4 * kRow[block] + y) * 32 + 4 * kColumn[block] + x], 100 + block) << block;
      }
    }
  }
  // A macroblock that is not textured gets its own code on all its samples, and its block codes
  // play no part.
  for (int y = 0; y < 16; ++y) {
    for (int x = 16; x < 32; ++x) EXPECT_EQ(image[y * 32 + x], 5);
  }
}

}  // namespace
}  // namespace orcane
