/*
 * Tests the deblocking filter on a picture of 3 by 4 macroblocks: the boundary strengths it
 * derives from motion, macroblocks that arrive out of order, filtering in ranges, and the
 * approximate mode. The fixture creates picture and context for each test, and Start lays down the
 * same samples before a filtering. Outside the strength test, one filtering of the whole picture
 * gives the expected samples, and other routes have to match them. Lines keeps samples from the
 * picture and from the sink in one layout, so that the two compare directly.
 */
#include "orcane/common/deblock.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orcane/common/deblock_passes.h"
#include "orcane/common/picture.h"

namespace orcane {
namespace {

constexpr int kMbWidth = 3, kMbHeight = 4, kMbCount = kMbWidth * kMbHeight;
constexpr int kWidth = 16 * kMbWidth, kHeight = 16 * kMbHeight;

// Gathers lines, each followed by its chroma if it is an even one.
struct Lines final : OrcLineSink {
  void TakeLines(Block<const uint8_t> luma, Block<const uint8_t> chroma, int firstLine, int endLine) override {
    // Bands must follow each other from the top without gap or overlap: the exchange returns where
    // the last one ended.
    EXPECT_EQ(firstLine, std::exchange(count, endLine));
    for (int y = 0; y < endLine - firstLine; ++y) {
      bytes.insert(bytes.end(), luma.Row(y), luma.Row(y) + kWidth);
      // Here y counts from the top of the band, so each band has to start on an even line for the
      // chroma to fall into place.
      if (y % 2 == 0) bytes.insert(bytes.end(), chroma.Row(y / 2), chroma.Row(y / 2) + kWidth);
    }
  }

  int count = 0;
  std::vector<uint8_t> bytes;
};

class Deblock : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(picture_.OrcPicCreate(kWidth, kHeight), OrcOk);
    ASSERT_EQ(OrcDeblockCreate(ctx_, kMbWidth, kMbHeight, OrcSimd::kSse2), OrcOk);
    ASSERT_EQ(OrcDeblockSetSliceParams(ctx_, 0, 0, 0, 0), OrcOk);
    target_ = {picture_.planes.luma, picture_.planes.chroma, picture_.motion.Frame(), kMbHeight};
  }

  // The same faint noise every time, in intra macroblocks; in an MBAFF frame every second pair is a field pair.
  void Start() {
    std::minstd_rand random;
    for (uint8_t& sample : picture_.planes.buffer) sample = static_cast<uint8_t>(100 + random() % 12);
    // Both macroblocks of a pair share mbY / 2 and so the flag, and field pairs alternate with
    // frame pairs across and down.
    for (int mbY = 0; mbY < kMbHeight; ++mbY)
      for (int mbX = 0; mbX < kMbWidth; ++mbX)
        ctx_.Mb(mbX, mbY) = {.qp = {40, 36, 30}, .intra = true, .fieldMb = target_.mbaff && (mbX + mbY / 2) % 2 == 0};
    OrcDeblockStartPicture(ctx_, target_);
  }

  std::vector<uint8_t> Samples() const {
    Lines lines;
    lines.TakeLines(target_.luma, target_.chroma, 0, kHeight);
    return lines.bytes;
  }

  std::vector<uint8_t> FilteredAtOnce() {
    Start();
    OrcDeblockSetRowState(ctx_, 0, kMbCount);
    EXPECT_EQ(OrcDeblockPicture(ctx_), OrcOk);
    return Samples();
  }

  OrcPicture picture_;
  OrcDeblockCtx ctx_;
  OrcDeblockTarget target_;
};

TEST_F(Deblock, ComparesPicturesAndVectorsWhicheverListHoldsThem) {
  struct Prediction {
    OrcRefId picture;
    OrcMv mv;
  };
  // A list that a block does not use may have held a vector before; it must not count.
  constexpr Prediction kNone = {0, {40, 40}}, kNoneBefore = {0, {-40, 8}};
  // Four quarter samples apart give strength 1 and three give 0, but in a field 2 are enough
  // vertically. Where both lists hold the same picture, both pairings of the vectors have to fail.
  const struct {
    Prediction p[2], q[2];
    bool field;
    uint32_t bs;
  } kCases[] = {
      {{kNone, {1, {0, 0}}}, {{1, {3, -3}}, kNone}, false, 0},
      {{kNone, {1, {0, 0}}}, {{1, {4, 0}}, kNone}, false, 1},
      {{kNone, {1, {0, 0}}}, {{1, {0, 0}}, kNoneBefore}, false, 0},
      {{{1, {0, 0}}, kNone}, {{1, {0, 2}}, kNone}, true, 1},
      {{{1, {0, 0}}, kNone}, {{2, {0, 0}}, kNone}, false, 1},
      {{{1, {0, 0}}, kNone}, {{1, {0, 0}}, {1, {0, 0}}}, false, 1},
      {{{1, {8, 0}}, {2, {0, 0}}}, {{2, {0, 0}}, {1, {8, 0}}}, false, 0},
      {{{1, {8, 0}}, {1, {0, 0}}}, {{1, {0, 0}}, {1, {8, 0}}}, false, 0},
      {{{1, {8, 0}}, {1, {0, 0}}}, {{1, {0, 0}}, {1, {0, 0}}}, false, 1},
  };
  for (const auto& c : kCases) {
    for (int mbX = 0; mbX < 2; ++mbX) {
      OrcPartMotion& motion = picture_.motion.Frame()(mbX, 0);
      for (int list = 0; list < 2; ++list) {
        const Prediction& prediction = (mbX == 0 ? c.p : c.q)[list];
        motion.SetPartition(list, kOrcWholeMb, prediction.picture == 0 ? kOrcRefUnused : 0, prediction.mv);
        std::fill_n(motion.refPic[list], 4, prediction.picture);
      }
    }
    target_.fieldPicture = c.field;
    OrcDeblockStartPicture(ctx_, target_);
    OrcDeblockComputeBs(ctx_, {0, 1, 2});
    // One byte for each of the four segments along the edge between macroblocks 0 and 1. Start is
    // not called, since intra macroblocks would hide the effect of motion.
    EXPECT_EQ(ctx_.records[1].bs[0][0], c.bs * 0x01010101) << "case " << &c - kCases;
  }
}

TEST_F(Deblock, WaitsForAMissingMacroblockWhateverOrderTheRestCameIn) {
  const std::vector<uint8_t> expected = FilteredAtOnce();
  Lines lines;
  target_.sink = &lines;
  Start();
  OrcDeblockSetRowState(ctx_, 5, kMbCount);
  OrcDeblockSetRowState(ctx_, 0, 4);
  EXPECT_EQ(OrcDeblockPicture(ctx_), OrcErrDeblockIncomplete);
  // Macroblock 4 is missing, so only the top row is done, less its last 4 lines, which filtering
  // the row below can still change.
  EXPECT_EQ(lines.count, 12);
  OrcDeblockSetRowState(ctx_, 4, 5);
  EXPECT_EQ(OrcDeblockPicture(ctx_), OrcOk);
  EXPECT_EQ(lines.bytes, expected);
}

TEST_F(Deblock, RangesAddUpToThePicture) {
  const std::vector<uint8_t> expected = FilteredAtOnce();
  Start();
  EXPECT_NE(Samples(), expected);
  // The arguments are a first macroblock and a count: 1 + 7 + 4 = 12.
  OrcDeblockMbRange(ctx_, 0, 1);
  OrcDeblockMbRange(ctx_, 1, 7);
  OrcDeblockMbRange(ctx_, 8, 4);
  EXPECT_EQ(Samples(), expected);
}

// Where every macroblock is intra anyway, the approximation is exact.
TEST_F(Deblock, ApproximateFilteringReachesOnlyTheSink) {
  for (const bool mbaff : {false, true}) {
    target_.mbaff = mbaff;
    target_.approximate = false;
    // The round before left a sink that points to a Lines gone out of scope.
    target_.sink = nullptr;
    const std::vector<uint8_t> filtered = FilteredAtOnce();
    Start();
    const std::vector<uint8_t> unfiltered = Samples();
    // The macroblocks have luma QP 40, which passes a threshold of 39 but not one of 40.
    for (const int threshold : {39, 40}) {
      Lines lines;
      target_.sink = &lines;
      target_.approximate = true;
      target_.qpThreshold = threshold;
      EXPECT_EQ(FilteredAtOnce(), unfiltered);
      EXPECT_EQ(lines.bytes, threshold == 39 ? filtered : unfiltered) << "MBAFF " << mbaff;
    }
  }
}

}  // namespace
}  // namespace orcane
