/*
 * Compares the encoder's motion compensation with a straightforward decoder-style prediction, then
 * checks the weighting formulas and the cost functions built on the same prediction. The
 * reference's planes are filled first and OrcSubpelRefPrepare is called before any prediction.
 * Jobs then describe a rectangle, up to two references and their vectors. The last test carries
 * one prediction through SAD, SATD, SSD and residual, so that these functions must agree on the
 * same pixels.
 */
#include "orcane/common/dsp/inter_prediction.h"

#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/motion/mb_residual.h"
#include "tests/orcane/encoder/sample_fixtures.h"

namespace orcane {
namespace {

// Both predictions start from a macroblock full of this value and are compared whole, so a write
// outside the rectangle fails the comparison too.
constexpr uint8_t kUntouched = 0xA5;

// The way a decoder goes: filter a copy of the area whose every coordinate is clamped.
OrcMbPixels PredictAsDecoder(const OrcMcReference& reference, OrcPoint mb, OrcMcBlockRect rect, OrcMv mv) {
  const OrcPlaneView& picture = reference.planes->picture;
  const OrcInterKernels& kernels = kOrcInterKernelsPortable;
  const int x = mb.x + rect.x, y = mb.y + rect.y, chromaMvY = mv.y + reference.chromaMvOffset;
  uint8_t samples[32 * 32];
  const Block<uint8_t> window = {samples, 32};
  OrcMbPixels out = FlatMb(kUntouched);

  // The six-tap filter reads 2 samples before and 3 after the block, so 16 rows need 21, and the
  // block itself starts at (2, 2) of the window. Shifting rounds down and the mask keeps the rest:
  // -7 becomes -2 whole samples and 1 quarter.
  OrcFetchClamped<1>(window, picture.luma, picture.width, picture.height,
                     {x + (mv.x >> 2) - 2, y + (mv.y >> 2) - 2, 32, 21});
  kernels.OrcMcDecLuma[OrcWidthIndex(rect.width)][4 * (mv.y & 3) + (mv.x & 3)](
      Block<uint8_t>{out.luma, 16}.At(rect.x, rect.y), window.At(2, 2), rect.height);
  // Chroma has half the resolution, so the same vector counts eighths: -7 becomes -1 whole and 1
  // eighth. Cb and Cr alternate, hence 2 bytes per step, and the bilinear filter needs one row
  // beyond the 8.
  OrcFetchClamped<2>(window, picture.chroma, picture.width, picture.height / 2,
                     {x + 2 * (mv.x >> 3), y / 2 + (chromaMvY >> 3), 32, 9});
  kernels.OrcMcDecChromaBilin[OrcWidthIndex(rect.width)](Block<uint8_t>{out.chroma, 16}.At(rect.x, rect.y / 2), window,
                                                         rect.height / 2, 8 * (chromaMvY & 7) + (mv.x & 7));
  return out;
}

OrcMbPixels Predict(OrcPoint mb, const OrcMcPartJob& job) {
  OrcMbPixels out = FlatMb(kUntouched);
  OrcMcEncMb(mb, {&job, 1}, out);
  return out;
}

TEST(InterPrediction, EqualsTheDecodersForEveryShapeAndAnyVector) {
  std::mt19937 random(7);
  for (OrcSimd simd : kBothSimdLevels) {
    NoiseReference picture(48, 32, Noise::kFull, simd);
    ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
    // The portable level prepares tiles and SSE2 does not, so the two passes cover both ways of
    // getting at the samples.
    EXPECT_EQ(picture.ref.tiles.built, simd == OrcSimd::kPortable);
    for (int round = 0; round < 7000; ++round) {
      const int width = OrcMbShapeTable[round % kMeShapes].width, height = OrcMbShapeTable[round % kMeShapes].height;
      const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
      // Every tenth vector may reach almost the whole 16-bit range, far outside the 48 x 32
      // picture, where the result depends on clamped coordinates alone.
      const int reach = round % 10 == 0 ? 32767 : 250;
      const OrcMcBlockRect rect = {below(16 / width) * width, below(16 / height) * height, width, height};
      const OrcPoint mb = {16 * below(3), 16 * below(2)};
      const OrcMv mv = {below(2 * reach) - reach, below(2 * reach) - reach};
      const OrcMcReference reference = {&picture.ref, OrcMcChromaMvOffset(below(2), below(2))};
      OrcMcPartJob job = {rect};
      job.reference[round % 2] = &reference;
      job.mv[round % 2] = mv;
      ASSERT_TRUE(Predict(mb, job) == PredictAsDecoder(reference, mb, rect, mv))
          << width << "x" << height << " by " << mv.x << ", " << mv.y;
    }
  }
}

TEST(InterPrediction, WeightsEachComponentAndList) {
  for (OrcSimd simd : kBothSimdLevels) {
    NoiseReference bright(16, 16, Noise::kFull, simd), dark(16, 16, Noise::kFull, simd);
    OrcPicFill(bright.planes.Frame(), 200);
    OrcPicFill(dark.planes.Frame(), 51);
    ASSERT_EQ(OrcSubpelRefPrepare(bright.ref), OrcOk);
    ASSERT_EQ(OrcSubpelRefPrepare(dark.ref), OrcOk);
    const OrcMcReference plain = {&dark.ref};
    // Each triple is a shift, a weight and an offset. From 200, Y is (200 x 40 + 16) >> 5 = 250,
    // Cb is 263 clipped to 255, and Cr is 100 - 3 = 97. Paired with the plain 51, whose weight is
    // then 1 << shift, Y is (51 x 32 + 200 x 40 + 32) >> 6 = 151, and Cr is 76 plus the rounded
    // mean offset (0 - 3 + 1) >> 1 = -1, so 75.
    const OrcMcReference weighted = {&bright.ref, 0, true, {{{5, 40, 0}, {4, 21, 0}, {4, 8, -3}}}};
    // With the flag false the weights are ignored: alone it gives 200, and with the plain
    // reference (200 + 51 + 1) >> 1 = 126.
    const OrcMcReference searchOnly = {&bright.ref, 0, false, weighted.weights};

    const struct {
      std::array<const OrcMcReference*, 2> references;
      std::array<int, 3> expected;  // Y, Cb, Cr
    } cases[] = {{{&weighted, nullptr}, {250, 255, 97}},
                 {{nullptr, &weighted}, {250, 255, 97}},
                 {{&searchOnly, nullptr}, {200, 200, 200}},
                 {{&searchOnly, &plain}, {126, 126, 126}},
                 {{&plain, &weighted}, {151, 157, 75}}};
    for (const auto& test : cases) {
      const OrcMbPixels out = Predict({0, 0}, {{}, test.references});
      EXPECT_EQ((std::array<int, 3>{out.luma[255], out.chroma[126], out.chroma[127]}), test.expected);
    }
  }
}

TEST(InterPrediction, CostsMeasureThePredictionAndTheResidualRestoresTheSource) {
  std::mt19937 random(3);
  NoiseReference picture(32, 32, Noise::kFull, OrcSimd::kSse2);
  ASSERT_EQ(OrcSubpelRefPrepare(picture.ref), OrcOk);
  const OrcMcReference reference = {&picture.ref};
  const OrcMeKernels& kernels = kMeKernelsPortable;
  const OrcMbPixels source = NoiseMb(Noise::kFull, random);
  const OrcPoint mb = {16, 0};
  for (OrcMv mv : {OrcMv{0, 0}, OrcMv{-7, 13}, OrcMv{4003, -4001}}) {
    const OrcMcPartJob jobs[] = {{{}, {&reference}, {mv}}};
    OrcMbPixels pixels;
    OrcMbResidual residual;
    OrcMcEncMbResidual(OrcSimd::kSse2, mb, jobs, source, pixels, residual);

    // The SADs are stored four to a shape, so 4 * shape + part finds one: part 2 of 8x8 is the
    // lower left quadrant, part 1 of 8x16 the right half.
    const OrcMePartSads sads = OrcMeSadPartsBlock(kernels, source.luma, MbBlock(pixels.luma));
    EXPECT_EQ(OrcMcQpelSad16x16(picture.ref, mv, mb, source.luma), sads[0]);
    EXPECT_EQ(OrcMeQpelQuadSad(picture.ref, mv, mb, source.luma)[2], sads[4 * kShape8x8 + 2]);
    EXPECT_EQ(kernels.shape[kShape8x16].sad(source.luma + 8, MbBlock(pixels.luma + 8)), sads[4 * kShape8x16 + 1]);
    const OrcMeCosts<4> right = OrcMeSatdQpelQuadrants(picture.ref, mv, mb, source.luma, {8, 0, 8, 16});
    // The rectangle covers the right half, so the left quadrants, 0 and 2, must stay at zero.
    EXPECT_EQ(right[0] + right[2], 0u);
    EXPECT_EQ(right[1] + right[3], kernels.shape[kShape8x16].satd(source.luma + 8, MbBlock(pixels.luma + 8)));
    EXPECT_EQ(OrcMcEncMbResidualSsd(OrcSimd::kSse2, mb, jobs, source),
              OrcMdSsd16Rows(kernels, source.luma, pixels.luma, 16) +
                  OrcMdSsd16Rows(kernels, source.chroma, pixels.chroma, 8));

    OrcMcEncMbAddResidual(OrcSimd::kSse2, mb, jobs, residual.luma, residual.chroma, pixels);
    EXPECT_TRUE(pixels == source);
    // The last argument limits the prediction to chroma. Luma still holds the source restored just
    // above, which shows that the call left it alone.
    OrcMcEncMb(mb, jobs, pixels, true);
    EXPECT_EQ(Values(pixels.luma), Values(source.luma));
    EXPECT_EQ(Values(pixels.chroma), Values(Predict(mb, jobs[0]).chroma));
  }
}

}  // namespace
}  // namespace orcane
