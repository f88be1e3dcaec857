/*
 * Turns encoder switches into macroblock tools and those into the lists of modes to try, then
 * compares the list sizes with fixed numbers. Settling comes first because it can refuse a
 * combination, and the lists are built from its result. Separate tests pin the partitions that
 * direct motion starts with and the price of a motion vector difference.
 */
#include "orcane/encoder/decision/candidate_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "orcane/encoder/search/inter_mode.h"
#include "orcane/encoder/search/mv_cost.h"

namespace orcane {
namespace {

using S = OrcEncoderSettings;

TEST(CandidateLists, FollowTheSwitches) {
  const struct {
    std::vector<bool S::*> switches;
    OrcStatus status;
    std::array<int, 3> counts;  // Intra, P, B.
    // An index into the P list, or kNoCandidate when noInter leaves that list empty.
    int firstRegularP;
  } cases[] = {{{}, OrcOk, {5, 6, 25}, 1},
               {{&S::transform8x8}, OrcOk, {6, 8, 46}, 1},
               {{&S::intra16x16Only, &S::intra4x4Only, &S::pNo16x8, &S::bNo16x8}, OrcOk, {4, 2, 5}, 1},
               {{&S::transform8x8, &S::transform8x8Only, &S::pNo16x8}, OrcOk, {6, 2, 22}, 0},
               {{&S::noInter}, OrcOk, {5, 0, 0}, kNoCandidate},
               {{&S::intra8x8Only}, OrcErrParam},
               {{&S::transform8x8Only}, OrcErrParam}};
  for (const auto& expected : cases) {
    S settings;
    settings.subPartitionMode = 4;
    for (const auto member : expected.switches) settings.*member = true;
    OrcMdTools tools;
    ASSERT_EQ(OrcMdSettleTools(settings, tools), expected.status);
    // The refused cases state no counts, so nothing is built from their tools.
    if (expected.status != OrcOk) continue;
    const OrcMdCandidateLists lists = OrcMdBuildCandidateLists(settings, tools);
    EXPECT_EQ((std::array{lists.intra.count, lists.p.count, lists.b.count}), expected.counts);
    EXPECT_EQ(lists.p.firstRegular, expected.firstRegularP);
    // The intra trials take the Intra_16x16 entries to come first.
    const auto intra = std::span(lists.intra.modes).first(lists.intra.count);
    EXPECT_TRUE(std::ranges::is_partitioned(intra, [](const OrcMbModeDesc& mode) { return mode.type != kOrcINxN; }));
  }
}

TEST(CandidateLists, ASingleListCannotBeExcluded) {
  OrcMdTools tools;
  EXPECT_EQ(OrcMdSettleTools({.fastMbPath = true, .excludedDirection = OrcExcludedDirection::kList1}, tools),
            OrcErrParam);
}

TEST(DirectMotion, StartsWithThePartitionsOfTheInferenceFlag) {
  EXPECT_EQ(OrcPartShapeMap[OrcMbMotionReset(true).layout].partCount, 4);
  EXPECT_EQ(OrcPartShapeMap[OrcMbMotionReset(false).layout].partCount, 16);
}

// Lambda is fixed point with 65536 as one. A component of 4 has code number 7 and takes 7 bits, -3
// has code number 6 and takes 5. The last argument adds 13 bits for 127, 3 for 2 and none for 1.
TEST(VectorCost, IsTheExpGolombLengthTimesLambda) {
  constexpr uint32_t kOne = 65536;
  EXPECT_EQ(OrcMeMvdCost(kOne, 0, 0, 1), 2u);
  EXPECT_EQ(OrcMeMvdCost(kOne, 1, -1, 2), 9u);
  EXPECT_EQ(OrcMeMvdCost(kOne, 4, -3, 127), 7u + 5 + 13);
  // Full codes for these components would take 31 bits each, so 46 shows that the price levels off
  // for long differences.
  EXPECT_EQ(OrcMeMvdCost(kOne, 30000, -30000, 0), 46u);
  // Half of 2 + 3 bits is 2.5, and the fraction is dropped.
  EXPECT_EQ(OrcMeMvdCost(kOne / 2, 0, 0, 2), 2u);
}

}  // namespace
}  // namespace orcane
