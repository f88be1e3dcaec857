// Runs of skipped macroblocks that reconstruction copies from their references instead of predicting one by one.

#include <gtest/gtest.h>

#include <random>

#include "orcane/decoder/macroblock/mb_layer.h"
#include "orcane/decoder/macroblock/reconstruction.h"

namespace orcane {
namespace {

TEST(CopyRun, TakesOnlyOnePartitionWithZeroVectors) {
  OrcPartMotion motion;
  motion.SetPartition(0, kOrcWholeMb, 0, {});
  motion.SetPartition(1, kOrcWholeMb, 0, {});
  EXPECT_TRUE(OrcMbIsPlainCopy(motion));
  motion.SetMv(1, kOrcWholeMb, {0, 1});
  EXPECT_FALSE(OrcMbIsPlainCopy(motion)) << "a quarter sample down in list 1";
  motion.SetMv(1, kOrcWholeMb, {});
  motion.layout = kOrcLayout16x8;
  EXPECT_FALSE(OrcMbIsPlainCopy(motion));
}

// One row of four kCopy macroblocks under a row that must stay as it is. Lists: list 0 is {A, B}, list 1 is {B}.
class CopyRunRow : public testing::TestWithParam<OrcSimd> {
 protected:
  static constexpr int kWidthInMbs = 4;
  static constexpr uint8_t kUntouched = 0x55;

  CopyRunRow() {
    std::minstd_rand random;
    for (OrcPicture* picture : {&current_, &a_, &b_}) {
      EXPECT_EQ(picture->OrcPicCreate(16 * kWidthInMbs, 32), OrcOk);
      for (uint8_t& sample : picture->planes.buffer) sample = static_cast<uint8_t>(random());
    }
    for (uint8_t& sample : current_.planes.buffer) sample = kUntouched;
    slice_.widthInMbs = kWidthInMbs;
    slice_.motion = current_.motion.Frame();
    OrcSliceView& view = slice_.views[0];
    view.picture = current_.planes.Frame();
    view.planes[0][0] = PlanesOf(a_);
    view.planes[0][1] = view.planes[1][0] = PlanesOf(b_);
    EXPECT_EQ(row_.Allocate(kWidthInMbs), OrcOk);
  }

  static OrcSliceView::Reference PlanesOf(const OrcPicture& picture) {
    const OrcPlaneView planes = picture.planes.Frame();
    return {planes.luma.data, planes.chroma.data, 0};
  }

  // Each macroblock of row 1 by its reference indices, list 0 and list 1.
  void Reconstruct(const int (&refs)[kWidthInMbs][2]) {
    row_.count = kWidthInMbs;
    for (int mbX = 0; mbX < kWidthInMbs; ++mbX) {
      OrcPartMotion& motion = slice_.motion(mbX, 1);
      motion = {};
      for (int list = 0; list < 2; ++list) motion.SetPartition(list, kOrcWholeMb, refs[mbX][list], {});
      row_.mbs[mbX] = {};
      row_.mbs[mbX].coefs = row_.coefs.data();
      row_.mbs[mbX].mbX = static_cast<uint16_t>(mbX);
      row_.mbs[mbX].mbY = 1;
      row_.mbs[mbX].prediction = OrcMbPrediction::kCopy;
    }
    OrcRowReconCtx(slice_, GetParam()).Reconstruct(row_);
  }

  // The default weighted prediction of 8.4.2.3.1 at byte `x` of `row`, or kUntouched above the macroblocks.
  uint8_t Expected(Block<uint8_t> (*plane)(const OrcPlaneView&), int x, int row, int rows,
                   const int (&refs)[kWidthInMbs][2]) const {
    if (row < rows) return kUntouched;
    const int* used = refs[x / 16];
    const auto sample = [&](int list) {
      const OrcPicture& reference = list == 0 && used[0] == 0 ? a_ : b_;
      return int{plane(reference.planes.Frame())(x, row)};
    };
    if (used[0] < 0 || used[1] < 0) return static_cast<uint8_t>(sample(used[0] < 0));
    return static_cast<uint8_t>((sample(0) + sample(1) + 1) >> 1);
  }

  void ExpectRow(const int (&refs)[kWidthInMbs][2]) const {
    const OrcPlaneView picture = current_.planes.Frame();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16 * kWidthInMbs; ++x)
        ASSERT_EQ(picture.luma(x, y), Expected(Luma, x, y, 16, refs)) << "luma at " << x << "," << y;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16 * kWidthInMbs; ++x)
        ASSERT_EQ(picture.chroma(x, y), Expected(Chroma, x, y, 8, refs)) << "chroma at " << x << "," << y;
  }

  static Block<uint8_t> Luma(const OrcPlaneView& view) { return view.luma; }
  static Block<uint8_t> Chroma(const OrcPlaneView& view) { return view.chroma; }

  OrcPicture current_, a_, b_;
  OrcSliceContext slice_;
  OrcParsedRow row_;
};

// A run ends where the reference of either list changes: each part is copied from its own.
TEST_P(CopyRunRow, SplitsWhereTheReferencesChange) {
  const int refs[kWidthInMbs][2] = {{0, -1}, {0, 0}, {1, -1}, {1, -1}};
  Reconstruct(refs);
  ExpectRow(refs);
}

TEST_P(CopyRunRow, AveragesTwoListsWithRounding) {
  const int refs[kWidthInMbs][2] = {{-1, 0}, {0, 0}, {0, 0}, {1, -1}};
  Reconstruct(refs);
  ExpectRow(refs);
}

INSTANTIATE_TEST_SUITE_P(Kernels, CopyRunRow, testing::Values(OrcSimd::kPortable, OrcSimd::kSse2));

}  // namespace
}  // namespace orcane
