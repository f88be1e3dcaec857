/*
 * Checks the encoder's half-sample planes against a slow reference that filters each position
 * straight from clamped picture samples. Each test fills a picture with noise, has planes or tiles
 * built from it, and passes MatchesStandard a lambda that reads one built sample, so that one
 * comparison serves both layouts. The later tests follow the planes through their life: growth by
 * rows, reuse until a reset, a change of owner, a failed allocation and several threads at once.
 */
#include <thread>

#include "orcane/encoder/motion/halfpel_tiles.h"
#include "tests/orcane/encoder/sample_fixtures.h"
#include "tests/support/allocation_failure.h"

namespace orcane {
namespace {

// G, b, h and j as H.264 8.4.2.2.1 defines them: a two-dimensional filter over clamped coordinates.
int StandardSample(const OrcPlaneView& picture, int plane, int x, int y) {
  // Both filters sum to 32, so the product of two passes is scaled by 1024 and one rounding serves
  // all four planes. With kWhole both ways the sum is 1024 times the sample at x, y. With kHalf
  // one way it is 32 times the six-tap sum s, and (32 * s + 512) >> 10 equals (s + 16) >> 5.
  constexpr int kHalf[6] = {1, -5, 20, 20, -5, 1};
  constexpr int kWhole[6] = {0, 0, 32, 0, 0, 0};
  const int* across = plane == kPlaneH || plane == kPlaneHV ? kHalf : kWhole;
  const int* down = plane == kPlaneV || plane == kPlaneHV ? kHalf : kWhole;
  int sum = 0;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i)
      sum += across[i] * down[j] *
             picture.luma(Clip3(0, picture.width - 1, x + i - 2), Clip3(0, picture.height - 1, y + j - 2));
  return ClipPixel((sum + 512) >> 10);
}

// Compares `sample(plane, x, y)` with the standard from the top of the border down to `lastRow`.
template <class Sample>
testing::AssertionResult MatchesStandard(const OrcPlaneView& picture, int lastRow, Sample sample) {
  for (int plane = 0; plane < kSubpelPlanes; ++plane)
    for (int y = -kRefBorder; y <= lastRow; ++y)
      for (int x = -kRefBorder; x < picture.width + kRefBorder; ++x)
        if (sample(plane, x, y) != StandardSample(picture, plane, x, y))
          return testing::AssertionFailure() << "plane " << plane << " at " << x << ", " << y;
  return testing::AssertionSuccess();
}

testing::AssertionResult PlanesMatchStandard(const OrcRefPlanes& ref) {
  return MatchesStandard(ref.picture, ref.picture.height + kRefBorder - 1,
                         [&](int plane, int x, int y) { return *ref.luma.At(x, y).plane[plane]; });
}

TEST(RefPlanes, HoldTheStandardsSamplesThroughoutTheBorder) {
  for (OrcSimd simd : kBothSimdLevels)
    for (Noise noise : {Noise::kFull, Noise::kExtreme})
      for (auto [width, height] : {std::pair{16, 16}, {32, 80}, {528, 16}}) {
        NoiseReference picture(width, height, noise, simd);
        ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
        EXPECT_TRUE(PlanesMatchStandard(picture.ref)) << width << "x" << height;
      }
}

TEST(RefPlanes, TilesHoldTheSameSamplesForAFrameOrAFieldWithoutABorder) {
  const NoiseReference frame(32, 96, Noise::kExtreme, OrcSimd::kPortable);
  for (OrcSimd simd : kBothSimdLevels)
    for (const OrcPlaneView& view : {frame.planes.Frame(), frame.planes.Field(1)}) {
      OrcBuffer<uint8_t> tiles;
      ASSERT_EQ(tiles.Allocate(OrcSubpelTilesBytes(view)), OrcOk);
      // The margin rows are needed because the comparison also reads kRefBorder samples beyond the
      // picture.
      for (int row = -kTileMargin; row < view.height / kMbSize + kTileMargin; ++row)
        OrcSubpelTilesRow(tiles.data(), view, row, simd);
      EXPECT_TRUE(MatchesStandard(view, view.height + kRefBorder - 1, [&](int plane, int x, int y) {
        // The shift and the mask also work left of and above the picture: x = -1 gives tile column
        // -1 and column 15 within it.
        return tiles[OrcSubpelTileOffset(view, x >> 4, y >> 4) + 256 * plane + 16 * (y & 15) + (x & 15)];
      }));
    }
}

TEST(RefPlanes, GrowWithTheRowsOfAPictureThatIsBeingCoded) {
  const NoiseReference finished(32, 64, Noise::kFull, OrcSimd::kSse2, 1);
  // The other last argument gives this picture different noise, so planes that drew on a row
  // before it was copied would not match.
  NoiseReference coding(32, 64, Noise::kFull, OrcSimd::kSse2, 2);
  for (int lastRow : {-20, 7, 27, 28, 50}) {
    const int rows = OrcSubpelRowsNeeded(lastRow);
    OrcPicCopy(coding.planes.Frame().Rows(0, rows), finished.planes.Frame());
    // Nothing is reset between the turns, so each call has to extend what the earlier ones built.
    ASSERT_EQ(OrcSubpelRefPrepare(coding.ref, rows), OrcOk);
    // The row after lastRow must be right too: for -20 the comparison ends at row -19, still
    // inside the top border.
    EXPECT_TRUE(MatchesStandard(finished.planes.Frame(), lastRow + 1,
                                [&](int plane, int x, int y) { return *coding.ref.luma.At(x, y).plane[plane]; }));
  }
  OrcPicCopy(coding.planes.Frame(), finished.planes.Frame());
  ASSERT_EQ(OrcSubpelRefPrepare(coding.ref), OrcOk);
  EXPECT_TRUE(PlanesMatchStandard(coding.ref));
}

TEST(RefPlanes, AreBuiltOnceUntilTheyAreReset) {
  NoiseReference picture(16, 16, Noise::kFull, OrcSimd::kPortable);
  OrcSubpelRefBuildBorders(picture.ref);
  EXPECT_EQ(picture.planes.luma(-32, -32), picture.planes.luma(0, 0));
  EXPECT_TRUE(picture.ref.halfPlanes.empty());

  ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
  // The planes are now stale, and the second call has to leave them so. Whoever changes samples
  // after a build must reset the planes.
  picture.planes.luma(0, 0) ^= 0x80;
  ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
  EXPECT_FALSE(PlanesMatchStandard(picture.ref));

  for (auto forget : {OrcSubpelPlanesReset, OrcSubpelRefRelease}) {
    // A fresh change in each pass makes planes kept from the pass before fail the comparison.
    picture.planes.luma(15, 15) ^= 0x80;
    forget(picture.ref);
    ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
    EXPECT_TRUE(PlanesMatchStandard(picture.ref));
  }
}

TEST(RefPlanes, BuffersPassToAnotherPictureWithoutTheirContent) {
  NoiseReference donor(16, 32, Noise::kFull, OrcSimd::kSse2, 1), heir(16, 32, Noise::kFull, OrcSimd::kSse2, 2);
  ASSERT_EQ(OrcSubpelRefPrepare(donor.ref), OrcOk);
  const uint8_t* buffer = donor.ref.halfPlanes.data();
  OrcSubpelRefTakeBuffers(heir.ref, donor.ref);
  for (OrcRefPlanes* ref : {&heir.ref, &donor.ref}) {
    // The heir goes first and must fill the buffer it took over, which the pointer check below
    // confirms. The donor has to allocate again.
    ASSERT_EQ(OrcSubpelRefPrepare(*ref), OrcOk);
    EXPECT_TRUE(PlanesMatchStandard(*ref));
  }
  EXPECT_EQ(heir.ref.halfPlanes.data(), buffer);
}

TEST(RefPlanes, AFailedAllocationIsReportedAndCanBeTriedAgain) {
  NoiseReference picture(16, 16, Noise::kFull, OrcSimd::kPortable);
  const int64_t failures = kestrix::test::ForEachAllocationFailure([&] {
    const OrcStatus status = OrcSubpelRefPrepare(picture.ref);
    // The retry below must succeed even in a run whose first call failed.
    const kestrix::test::ReliableAllocations reliable;
    EXPECT_EQ(status, kestrix::test::AllocationHasFailed() ? OrcErrNoMemory : OrcOk);
    EXPECT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
    EXPECT_TRUE(PlanesMatchStandard(picture.ref));
    // Without this the next run would find the planes built and have nothing to allocate.
    OrcSubpelRefRelease(picture.ref);
  });
  EXPECT_EQ(failures, 2);  // The planes and the tiles.
}

TEST(RefPlanes, EveryThreadThatAsksGetsThemComplete) {
  for (OrcSimd simd : kBothSimdLevels) {
    NoiseReference picture(48, 48, Noise::kFull, simd);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&picture, i] {
        // The threads ask for 0, 12, 24 and 36 rows before they ask for the whole, so partial and
        // full builds overlap.
        EXPECT_EQ(OrcSubpelRefPrepare(picture.ref, 12 * i), OrcOk);
        EXPECT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
        EXPECT_TRUE(PlanesMatchStandard(picture.ref));
      });
    for (std::thread& thread : threads) thread.join();
  }
}

}  // namespace
}  // namespace orcane
