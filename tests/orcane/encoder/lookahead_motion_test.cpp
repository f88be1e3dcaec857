/*
 * Checks the motion search of the lookahead on synthetic pictures whose true displacement is
 * known. Picture and reference are painted from the same function at different offsets, so the
 * right vector follows from the offsets, in quarter samples. The frame-level tests read vectors
 * and directions from the analysis map, while the SquareRefine tests load one macroblock into a
 * context first and then measure or refine single vectors.
 */
#include "orcane/encoder/preanalysis/lookahead_motion.h"

#include "orcane/encoder/motion/inter_prediction.h"
#include "orcane/encoder/preanalysis/square_refine.h"
#include "tests/orcane/encoder/analysis_fixtures.h"
#include "tests/orcane/encoder/sample_fixtures.h"

namespace orcane {
namespace {

std::unique_ptr<OrcAnalysedPicture> HillsFrom(int left, int top) {
  auto picture = PaintedPicture(128, 96, [=](int x, int y) { return Hills(x + left, y + top); });
  // Vectors may point outside the picture, so the borders must be filled before it serves as a
  // reference.
  OrcPicPadBorders(picture->planes);
  return picture;
}

TEST(LookaheadMotion, FindsAKnownVectorOnEachGrid) {
  // The sample at (x, y) equals the reference at (x + 7, y - 5), so the vector is (4 x 7, 4 x -5)
  // = (28, -20).
  const auto picture = HillsFrom(7, -5);
  const auto reference = HillsFrom(0, 0);
  OrcMbAnalysisMap& map = picture->mbAnalysisMap;
  const OrcMeLookaheadPass pass = {.picture = picture.get(), .ref = {&reference->planes}, .simd = OrcSimd::kSse2};
  OrcJobRunner runner;
  OrcMeLookaheadFrame(runner, {.picture = picture.get()}, map);
  EXPECT_EQ(map.summaries[0].direction, OrcMbMotionDirection::kNone);

  // The sparse pass comes first, so the macroblocks it skips cannot hold vectors left over from
  // the full pass.
  for (const bool sparse : {true, false}) {
    map.sparseGrid = sparse;
    OrcMeLookaheadFrame(runner, pass, map);
    // The match lies up and to the right. For the top row and the last column it would fall partly
    // outside the reference, so these are not checked.
    for (int y = 1; y < map.mbHeight; ++y) {
      for (int x = 0; x < map.mbWidth - 1; ++x) {
        const OrcMbMotionSummary& summary = map.summaries[y * map.mbWidth + x];
        const bool visited = !sparse || (x % 2 == 0 && y % 2 == 0);
        EXPECT_EQ(summary.mv[0], visited ? OrcMv(28, -20) : kOrcNoSummaryMv) << x << "," << y;
        EXPECT_EQ(summary.direction, visited ? OrcMbMotionDirection::kList0 : OrcMbMotionDirection::kNone);
      }
    }
  }

  OrcMeZeroSadFrame(&picture->planes, picture->planes, map, OrcSimd::kSse2);
  EXPECT_EQ(map.flags[9].zeroSad, 0u);
  // Without a reference there is nothing to compare, and the map gets a fixed 4096 instead of a
  // measured SAD.
  OrcMeZeroSadFrame(nullptr, picture->planes, map, OrcSimd::kSse2);
  EXPECT_EQ(map.flags[9].zeroSad, 4096u);
}

TEST(LookaheadMotion, ChoosesAmongTheLists) {
  // Grain has no slope to follow, so only the co-located vector leads to the match.
  const auto grain = [](int shift, int brightness) {
    auto picture = PaintedPicture(64, 48, [=](int x, int y) { return brightness + Grain(x + shift, y, 200); });
    OrcPicPadBorders(picture->planes);
    return picture;
  };
  using Direction = OrcMbMotionDirection;
  // The picture has brightness 20. With 18 and 22 the average of both references is exact and
  // bi-prediction wins. With 19 and 30 list 0 is off by 1 per sample, list 1 by 10 and the average
  // by about 5, so list 0 wins; the last case mirrors it.
  for (const auto& [earlier, later, expected] :
       {std::tuple{18, 22, Direction::kBi}, {19, 30, Direction::kList0}, {30, 19, Direction::kList1}}) {
    const auto picture = grain(0, 20);
    const auto ref0 = grain(-11, earlier);
    const auto ref1 = grain(11, later);
    // The co-located vector spans both references, 22 samples. Half of it, 44 quarter samples,
    // leads to the match in list 0 and the other half, -44, to the one in list 1.
    for (OrcMbMotionSummary& colocated : ref1->mbAnalysisMap.summaries) colocated = {{0}, {}, {OrcMv{88, 0}}};
    OrcMeLookaheadRows({picture.get(), {&ref0->planes, &ref1->planes}, &ref1->mbAnalysisMap}, 5, 6,
                       picture->mbAnalysisMap);
    // Macroblock 5 is at (1, 1) in a grid of 4 x 3, so a match 11 samples to either side still
    // lies inside the reference.
    const OrcMbMotionSummary& summary = picture->mbAnalysisMap.summaries[5];
    EXPECT_EQ(summary.mv, (std::array{OrcMv(44, 0), OrcMv(-44, 0)}));
    EXPECT_EQ(summary.direction, expected);
  }
}

TEST(SquareRefine, KeepsToItsRangeAndChargesForVectors) {
  const auto picture = HillsFrom(16, 0);
  const auto reference = HillsFrom(0, 0);
  OrcMeLookaheadCtx ctx = {.kernels = &kMeKernelsSse2, .lambda = 1 << 16};
  OrcMeLookaheadCtxLoadMb(ctx, picture->planes, 2, 2);
  // A shift of 16 samples is a vector of 64, and the vector cost counts from the start, 64 - 62 =
  // 2. With lambda at 1.0 in 16.16 the six bits cost 6.
  const OrcMeRefined found = OrcMeSquareRefine(ctx, reference->planes, {62, 0}, 5000);
  EXPECT_EQ(found.mv, OrcMv(64, 0));
  EXPECT_EQ(found.cost.sad, 0);
  EXPECT_EQ(found.cost.cost, 5u + 1u);  // se(2) and se(0).
  // The last argument is the cost to beat; getting 5000 back means that no candidate was better.
  EXPECT_EQ(OrcMeSquareRefine(ctx, reference->planes, {64, 3}, 5000).cost.cost, 5000u);
}

TEST(SquareRefine, AnyVectorReadsTheRepeatedEdge) {
  const auto reference = HillsFrom(0, 0);
  const auto corner = PaintedPicture(16, 16, [&](int, int) { return reference->planes.luma(127, 0); });
  OrcMeLookaheadCtx ctx = {.kernels = &kMeKernelsSse2, .rangePel = 60000};
  OrcMeLookaheadCtxLoadMb(ctx, corner->planes, 0, 0);
  // The vector leads 8000 samples right and up, where every sample repeats the top right corner,
  // the value the picture is painted with.
  EXPECT_EQ(OrcMeSad16x16AtMv(ctx, reference->planes, {32000, -32000}), 0);
  // This start is 7 short of the 16-bit maximum, so the candidates around it must not wrap to the
  // other side.
  EXPECT_EQ(OrcMeSquareRefine(ctx, reference->planes, {32760, -32760}, 9999).cost.sad, 0);
}

TEST(SquareRefine, AReferenceWithSubSamplesIsMeasuredBetweenThem) {
  NoiseReference reference(64, 48, Noise::kFull, OrcSimd::kSse2);
  ASSERT_EQ(OrcSubpelRefPrepare(reference.ref), OrcOk);
  const auto picture = HillsFrom(0, 0);
  OrcMeLookaheadCtx ctx = {.kernels = &kMeKernelsSse2};
  OrcMeLookaheadCtxLoadMb(ctx, picture->planes, 1, 1);
  for (const OrcMv mv : {OrcMv{0, 0}, OrcMv{-7, 13}, OrcMv{6, -2}, OrcMv{401, 3}}) {
    OrcMbPixels prediction;
    // The expected SAD comes from the motion compensation itself, so search and prediction must
    // agree on the samples at fractional positions and outside the picture.
    OrcMcLumaBlock(reference.ref, mv, ctx.position, {}, prediction.luma);
    int sad = 0;
    for (int i = 0; i < kMbSize * kMbPixelsPitch; ++i) sad += std::abs(ctx.src[i] - prediction.luma[i]);
    EXPECT_EQ(OrcMeSad16x16AtMv(ctx, reference.ref, mv), sad) << mv.x << "," << mv.y;
  }
  // Plain planes hold whole samples alone, so the same fractional vector gives another SAD there.
  EXPECT_NE(OrcMeSad16x16AtMv(ctx, reference.ref, {-7, 13}), OrcMeSad16x16AtMv(ctx, reference.planes, {-7, 13}));
}

}  // namespace
}  // namespace orcane
