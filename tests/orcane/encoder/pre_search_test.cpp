// The pre-search of a picture and of a macroblock, on pictures whose motion is known.

#include "orcane/encoder/decision/pre_search_mb.h"
#include "orcane/encoder/search/pre_search_partitions.h"
#include "tests/orcane/encoder/slice_bench.h"

namespace orcane {
namespace {

constexpr int kMiddleMb = 2 * SliceBench::kMbWidth + 2;

struct PreSearch : testing::Test {
  PreSearch() {
    // A last column and row that are only partly visible.
    EXPECT_EQ(OrcMbSearchMapCreate(map, bench.settings.width - 8, bench.settings.height - 8), OrcOk);
    params.lambda = 4 << 16;
    params.qp = 24;
    params.rdLambda = 16;
  }

  // Runs `action` with the context of a macroblock in the middle of `scene`.
  void AtMiddleMb(const Scene& scene, const std::function<void(const OrcMbEncContext&)>& action) {
    // The hook holds a reference to `action` and is good only while Encode runs below; the next
    // call puts its own in place before it encodes.
    bench.afterMb = [&](const OrcMbEncContext& ctx) {
      if (ctx.mb.address == kMiddleMb) action(ctx);
    };
    bench.Encode(scene);
  }

  // Encodes the scene to borrow a real macroblock's context, and searches the whole picture from
  // inside the hook. The map is reset first, so that an earlier search in the same test leaves
  // nothing behind.
  OrcMePartMotion SearchFrame(const Scene& scene) {
    const OrcEncoderPicture& source = bench.AddPicture(scene, SliceBench::kPoc);
    OrcJobRunner runner;
    EXPECT_EQ(runner.OrcJobRunnerCreate(2), OrcOk);
    OrcMbSearchMapReset(map);
    AtMiddleMb(scene, [&](const OrcMbEncContext& ctx) {
      OrcMePreSearchFrame(runner, params, *ctx.kernels, ctx.search, source.planes, map);
    });
    EXPECT_TRUE(map.valid);
    for (const OrcMbSearchResult& result : map.results) EXPECT_EQ(result.partitionCount, 1);
    return OrcMeMotionOf(map.results[kMiddleMb].partitions[0]);
  }

  // Unlike SearchFrame, this leaves the map as it is, so a test can set up the motion that the
  // macroblock starts from.
  void SearchMb(const Scene& scene) {
    AtMiddleMb(scene, [&](const OrcMbEncContext& ctx) { OrcMePreSearchMb(ctx, params, map, candidate, &residual); });
  }

  SliceBench bench;
  OrcMePreSearchMbParams params;
  OrcMbSearchMap map;
  OrcMbCandidate candidate;
  OrcMbResidual residual;
};

TEST_F(PreSearch, FindsAVectorWithinItsRange) {
  bench.AddReference(0, Landscape, 0);
  // Vectors count quarter samples, so this one is 9 and -5 whole samples and can match with a SAD
  // of 0.
  EXPECT_EQ(SearchFrame(Moved(Landscape, {36, -20})), OrcMeOneList(0, 0, {36, -20}));
  EXPECT_EQ(map.results[kMiddleMb].sad, 0u);

  params.rangePel = 3;
  SearchFrame(Moved(Landscape, {36, -20}));
  for (const OrcMbSearchResult& result : map.results) EXPECT_TRUE(AreWithin(result.partitions[0].mv[0], {0, 0}, 12));
}

TEST_F(PreSearch, ChoosesAmongListsAndReferences) {
  const auto brighter = [](double step) -> Scene {
    return [=](double x, double y) { return Scatter(x, y) * 0.8 + step; };
  };
  bench.AddReference(0, brighter(0), 4);
  bench.AddReference(1, brighter(20), 16);
  EXPECT_EQ(SearchFrame(brighter(2)).Direction(), kOrcPredL0);
  // 10 lies halfway between 0 and 20, so the average of both lists matches exactly, while 2 is
  // closest to list 0.
  EXPECT_EQ(SearchFrame(brighter(10)).Direction(), kOrcPredBi);

  // A better reference in a list that is not in use stays out of it.
  bench.AddReference(0, brighter(18), 0);
  // The new reference fits exactly, but by the first reference of each list 20 is closer to 18
  // than 0 is, and the choice stays with list 1.
  EXPECT_EQ(SearchFrame(brighter(18)), OrcMeOneList(1, 0, {0, 0}));
  bench.AddReference(0, brighter(2), -4);
  EXPECT_EQ(SearchFrame(brighter(2)), OrcMeOneList(0, 2, {0, 0}));
  EXPECT_EQ(map.maxRefIdx, (std::array{2, 0}));
}

// In noise no walk leads anywhere.
TEST_F(PreSearch, StartsFromHalfTheColocatedVector) {
  OrcMbSearchMap colocated;
  ASSERT_EQ(OrcMbSearchMapCreate(colocated, bench.settings.width, bench.settings.height), OrcOk);
  OrcMbSearchResultInitL0(colocated.results[kMiddleMb]);
  // Half of this is {44, -28}, and mirrored for list 1 it is {-44, 28}, the motion of the scene
  // below. List 0 holds an unrelated picture.
  colocated.results[kMiddleMb].partitions[0].mv[0] = {88, -56};
  colocated.valid = true;
  params.colocated = &colocated;
  bench.AddReference(0, Landscape, 0);
  bench.AddReference(1, Scatter, 16);
  EXPECT_EQ(SearchFrame(Moved(Scatter, {-44, 28})), OrcMeOneList(1, 0, {-44, 28}));
}

TEST_F(PreSearch, AMacroblockIsRefinedToQuarterSamplesOrSkipped) {
  bench.AddReference(0, Landscape, 0);
  SearchMb(Moved(Landscape, {9, -6}));
  EXPECT_EQ(candidate.coded.mbClass, OrcMbClass::kP);
  EXPECT_EQ(candidate.motion.mv[0][0], OrcMv(9, -6));
  for (const int difference : residual.luma) EXPECT_LE(std::abs(difference), 2);

  params.checkSkip = true;
  SearchMb(Moved(Landscape, {9, -6}));
  EXPECT_TRUE(candidate.coded.IsSkipped());
}

TEST_F(PreSearch, AMacroblockIsSplitAndMergedAgain) {
  bench.AddReference(0, Landscape, 0);
  params.split = true;
  // The two halves of each macroblock move one whole sample in opposite directions. Block 3 ends
  // the top row of 4x4 blocks, so it speaks for the right half.
  SearchMb([](double x, double y) { return Moved(Landscape, {0, static_cast<int>(x) % 16 < 8 ? 4 : -4})(x, y); });
  EXPECT_EQ(candidate.coded.mbTypeInClass, kOrcP8x16);
  EXPECT_TRUE(AreWithin(candidate.motion.mv[0][0], {0, 4}, 2) && AreWithin(candidate.motion.mv[0][3], {0, -4}, 2));

  OrcMbSearchResult& result = map.results[kMiddleMb];
  OrcMbSearchResultInitShape(kShape8x8, result);
  // The upper two vectors differ by a quarter sample and the lower two are equal. The scene moves
  // by the first and the third, so each pair should merge into one 16x8 partition.
  const OrcMv quadrants[] = {{8, 0}, {9, 0}, {0, 12}, {0, 12}};
  for (int index = 0; index < 4; ++index)
    OrcMeSetMotion(result.partitions[index], OrcMeOneList(0, 0, quadrants[index]));
  map.valid = true;
  SearchMb([&](double x, double y) { return Moved(Landscape, quadrants[static_cast<int>(y) % 16 / 8 * 2])(x, y); });
  EXPECT_EQ(candidate.coded.mbTypeInClass, kOrcP16x8);
  EXPECT_EQ(result.cost, 0);
}

TEST(ResidualMeasure, CancelsInsideAQuadrantButNotAcross) {
  // Index 8 starts the upper right quadrant, so the quadrant sums are 80, -80, 0 and 32. By
  // magnitude the upper pair makes 160 and the lower 32, and a sixteenth of these is 10 and 2; a
  // plain sum of the upper half would cancel to 0.
  OrcMbResidual residual{};
  residual.luma[0] = 100;
  residual.luma[2] = -20;
  residual.luma[8] = -80;
  residual.luma[255] = 32;
  EXPECT_EQ(OrcMeResidualQuadrantMeasure(residual), (std::array{10u, 2u}));
}

}  // namespace
}  // namespace orcane
