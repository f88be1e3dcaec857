/*
 * Checks the cost estimated for decoding a picture, and the leaky bucket that is charged with such
 * costs. The first test adds up slice statistics and prices the sum. The others charge pictures
 * one after another, so each expected level depends on the charges before it.
 */
#include <gtest/gtest.h>

#include "orcane/common/leaky_bucket.h"
#include "orcane/common/pic_stats.h"
#include "orcane/common/slice_header.h"

namespace orcane {
namespace {

constexpr int32_t kPeriod = 33333;

TEST(DecodeCost, WeighsVectorsResidualsAndBits) {
  OrcPicStats slice, picture;
  const OrcPartitionVector vectors[] = {{{4, -112}, 128}, {{2, 1}, 128}};
  OrcPicStatsAccumulateInter(slice, {.codedBlockPattern = 0x23, .bits = 50}, OrcMotionGroup::k16x8, vectors);
  OrcPicStatsAccumulateIntra16x16(slice, {.codedBlockPattern = 0x10, .bits = 100}, 3);
  slice.headerBits = 30;
  // The sum of 100 slices costs what the weights below give for one: 5000 inter bits add 500, or
  // 0.1 a bit.
  for (int copies = 0; copies < 100; ++copies) OrcPicStatsAdd(picture, slice);

  const int inter = 1612 + 2133 + 700 + 350 + 10 * 50;
  EXPECT_NEAR(OrcPicDecodeCost(picture, kSliceP), 1.05 * (inter + 2150 + 200 + 9 * 100 + 10 * 30), 0.5);
  EXPECT_NEAR(OrcPicDecodeCost(picture, 7), inter + 2025 + 50 + 7.3 * (100 + 30), 0.5);
  EXPECT_EQ(picture.farVerticalArea, 100 * 128u);
  EXPECT_EQ(picture.minVector, OrcMv(2, -112));
  EXPECT_EQ(picture.maxVector, OrcMv(4, 1));
}

TEST(LeakyBucket, FillsOverItsFirstWindowAndThenRunsIntoDebt) {
  OrcLeakyBucket bucket;
  bucket.enabled = true;
  for (const int32_t level : {44666, 2 * 44666, 3 * 44666, 99999}) {
    EXPECT_EQ(OrcLeakyBucketBudget(bucket, {20000, kPeriod}), 20000u);
    EXPECT_EQ(OrcLeakyBucketAdd(bucket, {20000, kPeriod}), level);
  }
  for (int picture = 0; picture < 6; ++picture) OrcLeakyBucketAdd(bucket, {20000, kPeriod});

  // This cost would leave a debt of half the threshold.
  const uint32_t cost = 99999 + kPeriod - 2000 + 50000;
  EXPECT_NEAR(OrcLeakyBucketBudget(bucket, {cost, kPeriod, kSliceI}), 0.85 * cost, 1);
  EXPECT_EQ(OrcLeakyBucketBudget(bucket, {cost, kPeriod, kSliceP}), kPeriod - 2000u);

  OrcLeakyBucketAdd(bucket, {cost, kPeriod});
  EXPECT_FALSE(bucket.underflow);
  OrcLeakyBucketAdd(bucket, {cost, kPeriod});
  EXPECT_TRUE(bucket.underflow);
}

TEST(LeakyBucket, ALaterPassReplaysThePicturesThatItLeavesOut) {
  OrcLeakyBucket bucket;
  ASSERT_EQ(OrcLeakyBucketCreate(bucket, 3, 8), OrcOk);
  int32_t level = 0;
  for (uint32_t index = 0; index < 8; ++index)
    level = OrcLeakyBucketAdd(bucket, {9000 * index, kPeriod, kSliceP, index});
  OrcLeakyBucketRestart(bucket);
  // Going straight to picture 7 replays 0 to 6 at the costs recorded in the first pass, so the
  // level differs by just the 500 that picture 7 saves.
  EXPECT_EQ(OrcLeakyBucketAdd(bucket, {9000 * 7 - 500, kPeriod, kSliceP, 7}), level + 500);
}

}  // namespace
}  // namespace orcane
