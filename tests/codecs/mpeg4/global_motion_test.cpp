/*
 * Checks sprite warping by comparing computed sample positions with positions worked out by hand
 * or from a real-valued map. Each test turns sprite trajectories into warp parameters, asks for
 * the positions of one macroblock and checks those, the average vector derived from them, or the
 * samples fetched through them. Trajectories are in half samples, while positions are in units of
 * 1 / (2 << accuracy) sample.
 */
#include "codecs/mpeg4/global_motion.h"

#include <gtest/gtest.h>

namespace kestrix::mpeg4 {
namespace {

MPEG4GMCParams ParamsOf(int points, int accuracy, const Trajectories& trajectories, int width = 176, int height = 144) {
  VideoObjectLayer layer{};
  layer.video_object_layer_width = static_cast<uint16_t>(width);
  layer.video_object_layer_height = static_cast<uint16_t>(height);
  layer.no_of_sprite_warping_points = static_cast<uint8_t>(points);
  layer.sprite_warping_accuracy = static_cast<uint8_t>(accuracy);
  return MPEG4Core_SetupGMC(layer, trajectories);
}

TEST(Mpeg4GlobalMotion, OnePointTranslates) {
  for (const auto [du, chromaOffset] : {std::array{5, 3}, {-5, -3}, {4, 2}}) {
    // With du = 5, luma moves by 5 half samples. Chroma would move by 2.5 and is expected at 3,
    // and -5 mirrors this to -3.
    const MPEG4GMCParams params = ParamsOf(1, 0, {{{du, 0}}});
    const auto luma = MPEG4Core_WarpPositionsLuma(params, 1, 2);
    EXPECT_EQ(luma[17], (WarpPoint{2 * 17 + du, 2 * 33}));
    EXPECT_EQ(MPEG4Core_WarpPositionsChroma(params, 1, 2)[0], (WarpPoint{2 * 8 + chromaOffset, 2 * 16}));
    EXPECT_EQ(MPEG4Core_GMCAverageVector(params, luma, 1, 2, false), (WarpPoint{du, 0}));
    EXPECT_EQ(MPEG4Core_GMCAverageVector(params, luma, 1, 2, true), (WarpPoint{2 * du, 0}));
  }
}

TEST(Mpeg4GlobalMotion, TheAverageVectorRoundsHalvesAwayFromZero) {
  const MPEG4GMCParams params = ParamsOf(0, 1, {});
  // Accuracy 1 counts in quarter samples, so shifting each position by one unit averages to half a
  // unit of the half-sample vector: 0.5 must become 1 and -0.5 must become -1.
  auto positions = MPEG4Core_WarpPositionsLuma(params, 3, 1);
  for (WarpPoint& position : positions) position = {position.x + 1, position.y - 1};
  EXPECT_EQ(MPEG4Core_GMCAverageVector(params, positions, 3, 1, false), (WarpPoint{1, -1}));
}

// These trajectories describe an affine map, which the perspective model must find too; two points make it a rotation
// and zoom. Chroma sample (x, y) lies at luma (2x + 0.5, 2y + 0.5).
TEST(Mpeg4GlobalMotion, TwoToFourPointsFollowTheRealValuedMap) {
  // The fourth trajectory is added to the third corner's displacement, not to the first's.
  // Repeating the second one there moves the bottom edge like the top edge, which keeps the map
  // affine.
  const Trajectories trajectories = {{{31, 24}, {9, -6}, {4, 13}, {9, -6}}};
  for (const auto [width, height] : {std::array{176, 96}, {64, 272}}) {
    for (int model = 0; model < 12; ++model) {
      // Model 7, for example, has 3 points and accuracy 3, so s is 16 units per sample and the
      // tolerance of 1.3 is under a tenth of a sample.
      const int points = 2 + model / 4, accuracy = model % 4, s = 2 << accuracy;
      const double xx = 1 + 4.5 / width, yx = -3.0 / width;
      const double xy = points == 2 ? -yx : 2.0 / height, yy = points == 2 ? xx : 1 + 6.5 / height;
      const auto expectAt = [&](WarpPoint actual, double x, double y, double scale, double shift) {
        EXPECT_NEAR(actual.x, s * scale * (15.5 + xx * x + xy * y - shift), 1.3) << model;
        EXPECT_NEAR(actual.y, s * scale * (12 + yx * x + yy * y - shift), 1.3) << model;
      };
      const MPEG4GMCParams params = ParamsOf(points, accuracy, trajectories, width, height);
      const auto luma = MPEG4Core_WarpPositionsLuma(params, 3, 5);
      const auto chroma = MPEG4Core_WarpPositionsChroma(params, 3, 5);
      for (int i = 0; i < 256; i += 5) expectAt(luma[i], 48 + i % 16, 80 + i / 16, 1, 0);
      for (int i = 0; i < 64; i += 5) expectAt(chroma[i], 48.5 + i % 8 * 2, 80.5 + i / 8 * 2, 0.5, 0.5);
    }
  }
}

TEST(Mpeg4GlobalMotion, PerspectiveTakesEachCornerToItsPoint) {
  const MPEG4GMCParams params = ParamsOf(4, 0, {{{2, 4}, {10, 6}, {8, -12}, {-30, 14}}}, 64, 32);
  EXPECT_EQ(MPEG4Core_WarpPositionsLuma(params, 0, 0)[0], (WarpPoint{2, 4}));
  EXPECT_EQ(MPEG4Core_WarpPositionsLuma(params, 4, 0)[0], (WarpPoint{140, 10}));
  EXPECT_EQ(MPEG4Core_WarpPositionsLuma(params, 0, 2)[0], (WarpPoint{10, 56}));
  EXPECT_EQ(MPEG4Core_WarpPositionsLuma(params, 4, 2)[0], (WarpPoint{108, 70}));

  // All four corners land on (0, 0), which leaves no invertible map. The position expected then
  // lies beyond the right edge.
  const MPEG4GMCParams collapsed = ParamsOf(4, 0, {{{0, 0}, {-128, 0}, {0, -64}, {-128, 0}}}, 64, 32);
  EXPECT_GT(MPEG4Core_WarpPositionsLuma(collapsed, 0, 0)[0].x, 2 * 64);
}

TEST(Mpeg4GlobalMotion, WarpingInterpolatesAndStopsAtThePicturesEdge) {
  MPEG4Plane reference(8, 8, 8), warped = reference;
  for (int i = 0; i < 64; ++i) *reference.At(i % 8, i / 8).data = static_cast<uint8_t>(10 + i % 8 + i / 8 * 16);
  // In quarter samples, (2, 0) lies halfway between 10 and 11, so the rounding flag decides the
  // result. (5, 7) gives 10 + 1.25 + 28 = 39.25, and the last three are held at the nearest edge
  // sample.
  const WarpPositions<8> positions = {{{2, 0}, {5, 7}, {-9, -1}, {29, 0}, {1000, 1000}}};
  for (const int rounding : {0, 1}) {
    MPEG4Core_WarpBlock<8>(warped.At(0, 0), reference, ParamsOf(0, 1, {}), positions, rounding);
    EXPECT_EQ(std::vector<int>(warped.Sample(0, 0), warped.Sample(5, 0)),
              (std::vector{11 - rounding, 39, 10, 17, 129}));
  }
}

}  // namespace
}  // namespace kestrix::mpeg4
