// The thresholds and tie-breaks of the fast path. A slip in one leaves the stream valid and only makes it worse.

#include "orcane/encoder/decision/fast_activity.h"
#include "orcane/encoder/decision/fast_skip.h"
#include "orcane/encoder/search/fast_search_steps.h"
#include "tests/orcane/encoder/sample_fixtures.h"
#include "tests/orcane/encoder/slice_bench.h"

namespace orcane {
namespace {

using Row = std::array<int, 4>;

// The pattern names carry their costs. Without a bias, luma of 3 + 2 = 5 may be skipped and 6 may
// not. With a bias of 3, a total of 10 is still accepted as biased and 11 is not. Both scans share
// one table, so the order of the coefficients must not change a verdict.
TEST(FastSkipTest, ScoresTheLevelsAlikeInFramesAndFields) {
  constexpr Row kDcOfTwo = {8, 8, 8, 8};
  const struct {
    std::vector<Row> luma;  // The blocks of the first quadrant.
    Row cb;
    int bias;
    bool possible, biased;
  } cases[] = {{{kDcCost3, kFirstAcCost2}, {}, 0, true, false},
               {{kDcCost3, kFirstAcCost2, kSecondAcCost1}, {}, 0, false, false},
               {{kDcOfTwo}, {}, 0, false, false},
               {{kDcOfTwo}, {}, 2, false, false},
               {{kDcOfTwo}, {}, 3, false, true},
               {{kDcCost3, kDcCost3, kFirstAcCost2, kFirstAcCost2}, {}, 3, false, true},
               {{kDcCost3, kDcCost3, kDcCost3, kFirstAcCost2}, {}, 3, false, false},
               {{}, kFirstAcCost2, 0, true, false},
               {{}, kDcOfTwo, 2, false, false},
               {{}, kDcOfTwo, 3, false, true}};
  const OrcPps pps;
  OrcMbEncContext ctx;
  ctx.slice.pps = &pps;
  for (const bool field : {false, true}) {
    for (const auto& test : cases) {
      SCOPED_TRACE(testing::Message() << "case " << &test - cases << ", field " << field);
      ctx.quant.fieldScan = field;
      // The patterns are added to the samples, so each case needs a fresh source, or those of the
      // case before would remain.
      ctx.mb.source = FlatMb(100);
      for (size_t block = 0; block < test.luma.size(); ++block)
        AddToRows(&MbBlock(ctx.mb.source.luma)(4 * (block % 2), 4 * (block / 2)), 1, test.luma[block]);
      AddToRows(ctx.mb.source.chroma, 2, test.cb);
      // The bias lowers the QP to the 28 that the patterns are made for.
      OrcMbCandidate prediction;
      prediction.pixels = FlatMb(100);
      // The division is in integers: a bias of 2 passes QP 29 and a bias of 3 passes 30.
      const OrcMdSkipVerdict verdict = OrcMdFastSkipTest(ctx, prediction, 28 + 2 * test.bias / 3, test.bias);
      EXPECT_EQ(verdict.possible, test.possible);
      EXPECT_EQ(verdict.biased, test.biased);
    }
  }
}

// The first number counts in full up to 35 and drops out at 36. The second gives 64, 32, 16 and 0
// at the four values tried, so the last score is 9 + 0.
TEST(FastActivity, ScoresSmoothnessAndStillness) {
  EXPECT_EQ((OrcMdActivity{35, 0}.Score()), 35 + 64);
  EXPECT_EQ((OrcMdActivity{36, 128}.Score()), 32);
  EXPECT_EQ((OrcMdActivity{0, 256}.Score()), 16);
  EXPECT_EQ((OrcMdActivity{9, 512}.Score()), 9);
}

// For 16x16 and 8x8, one list costs 3 lambdas extra, two lists 5, and direct in 8x8 costs 1. The
// first case thus ties at 120 + 30 = 100 + 50, which goes to both lists in 16x16 but to list 0 in
// 8x8. In 16x8 and 8x16, two lists must win by more than one lambda, yet that lambda stays out of
// the cost: 109 + 10 beats 120, and 109 is stored.
TEST(FastPartitions, TiesBetweenDirectionsDependOnTheShape) {
  constexpr uint32_t kLambda = 10;
  const struct {
    OrcMeShape shape;
    uint32_t list0, list1, bi, direct;
    OrcPredDir direction;
    uint32_t cost;
  } cases[] = {{kShape16x16, 120, 120, 100, 0, kOrcPredBi, 150},    {kShape16x16, 119, 118, 100, 0, kOrcPredL1, 148},
               {kShape8x8, 120, 120, 100, 140, kOrcPredL0, 150},    {kShape8x8, 120, 120, 99, kNoCost, kOrcPredBi, 149},
               {kShape8x8, 120, 120, 99, 138, kOrcPredDirect, 148}, {kShape16x8, 120, 121, 110, 0, kOrcPredL0, 120},
               {kShape8x16, 120, 121, 109, 0, kOrcPredBi, 109}};
  const OrcMeSlice slice{.isB = true};
  for (const auto& test : cases) {
    OrcMeFastSearch fs{.slice = &slice, .rules = {.lambda = kLambda}};
    OrcMeFastPart& part = fs.parts[test.shape][0];
    part.results[0][0].cost = test.list0;
    part.results[1][0].cost = test.list1;
    part.biCost = test.bi;
    fs.direct[0].cost = test.direct;
    OrcMeFastDecidePart(fs, test.shape, 0);
    EXPECT_EQ(part.direction, test.direction) << "case " << &test - cases;
    EXPECT_EQ(fs.shapeCost[test.shape], test.cost) << "case " << &test - cases;
  }
}

// Macroblock 3 of a picture that is two wide; its slice starts with macroblock 1, above it.
TEST(FastCandidates, ComeFromSearchedNeighboursOfTheSliceAndFromTheReferences) {
  // Vectors of 40, 44 and 48 must not turn up. Macroblock 0 lies before the slice, macroblock 2
  // was not searched, and entry 2 of the reference is not at the current position.
  std::array<OrcMbFastMotion, 4> current, reference;
  current[0] = {.mv = {{{40, 40}}}, .ref = {0, -1}};
  current[1] = {.mv = {{{3, -5}, {7, 1}}}, .ref = {0, 0}};
  current[2] = {.mv = {{{44, 44}}}, .ref = {0, -1}, .notSearched = true};
  reference[3] = {.mv = {{{-7, 11}}}, .pocDist = 6, .ref = {0, -1}};
  reference[2] = {.mv = {{{48, 48}}}, .pocDist = 6, .ref = {0, 0}};

  OrcMeSlice slice{.isB = true, .firstMb = 1, .mbWidth = 2, .poc = 4, .fastMotion = current.data()};
  slice.references[0][0] = {.poc = 0, .fastMotion = reference.data()};
  slice.references[1][0] = {.poc = 8, .fastMotion = reference.data()};
  OrcMeMb mb;
  mb.mbX = mb.mbY = 1;
  mb.address = 3;
  OrcMeFastSearch fs{.slice = &slice, .mb = &mb, .rules = {.window = OrcMvRange::Around(100)}};
  // Outside the window, so it is expected clipped to {100, 2}. It is set for reference 0 of list 0
  // and appears in that query alone.
  fs.direct[0].motion.Set(0, 0, {500, 2});

  const auto candidates = [&](int list, int ref) {
    const OrcMeCandidates found = OrcMeFastPredictors(fs, {kShape16x16, 0, list, ref});
    return std::vector(found.Vectors().begin(), found.Vectors().end());
  };
  // The reference's {-7, 11} spans a distance of 6 and is scaled to 4, rounding toward zero: -28 /
  // 6 gives -4 and 44 / 6 gives 7.
  EXPECT_EQ(candidates(0, 0), (std::vector<OrcMv>{{0, 0}, {100, 2}, {3, -5}, {-4, 7}}));
  // Reference 1 gets twice the scale of reference 0: the neighbour's {3, -5} becomes {6, -10}, and
  // -56 / 6 gives -9.
  EXPECT_EQ(candidates(0, 1), (std::vector<OrcMv>{{0, 0}, {6, -10}, {-9, 14}}));
  // In list 1 the expected vector fits a factor of -2 / 6: 14 / 6 gives 2 and -22 / 6 gives -3.
  EXPECT_EQ(candidates(1, 0), (std::vector<OrcMv>{{0, 0}, {7, 1}, {2, -3}}));
}

}  // namespace
}  // namespace orcane
