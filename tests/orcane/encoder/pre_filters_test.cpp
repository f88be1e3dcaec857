/*
 * Paints small synthetic pictures, runs the pre-analysis filters on them in place and compares the
 * samples with values found independently. Smoothing and the median are recomputed from their
 * definitions, block diffusion is judged by a roughness measure and one step by hand, and the flat
 * denoiser by single samples, its block maps and the QPs they lead to. Since the filters overwrite
 * their input, a test that needs the input reads it before the call or paints it anew.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "orcane/encoder/preanalysis/filters/block_diffusion.h"
#include "orcane/encoder/preanalysis/filters/filters_3x3.h"
#include "orcane/encoder/preanalysis/filters/flat_denoise.h"
#include "orcane/encoder/preanalysis/filters/smoothing.h"
#include "tests/orcane/encoder/analysis_fixtures.h"

namespace orcane {
namespace {

std::vector<int> LumaOf(const OrcPicturePlanes& planes) {
  std::vector<int> luma;
  for (int y = 0; y < planes.alignedHeight; ++y)
    luma.insert(luma.end(), planes.luma.Row(y), planes.luma.Row(y) + planes.alignedWidth);
  return luma;
}

// The mean step between neighbours in one macroblock.
double Roughness(const OrcPicturePlanes& planes, int mbX, int mbY) {
  const Block<uint8_t> mb = planes.Frame().Macroblock(mbX, mbY).luma;
  double sum = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 15; ++x) sum += std::abs(mb(x, y) - mb(x + 1, y));
  return sum / 240;
}

// One pass from its definition, window by window. A strength of 0 asks for gradient weights.
std::vector<int> SmoothedOnce(const std::vector<int>& plane, int size, int strength) {
  // Only y is clamped here, so callers must keep x inside the plane: the weight moves its centre
  // to 1..size - 2, and the window loop stops at the side columns.
  const auto p = [&](int x, int y) { return plane[std::clamp(y, 0, size - 1) * size + x]; };
  const auto weight = [&](int x, int y) {
    x = std::clamp(x, 1, size - 2);
    y = std::clamp(y, 1, size - 2);
    const auto column = [&](int at) { return p(at, y - 1) + 2 * p(at, y) + p(at, y + 1); };
    const auto row = [&](int at) { return p(x - 1, at) + 2 * p(x, at) + p(x + 1, at); };
    // A flat spot gives 16384 / 8 = 2048, and a steeper gradient gives a smaller weight. On the
    // border it is the gradient one sample further in.
    return strength ? strength
                    : 16384 / (8 + std::abs(column(x + 1) - column(x - 1)) + std::abs(row(y + 1) - row(y - 1)));
  };
  std::vector<int> out;
  for (int i = 0; i < size * size; ++i) {
    int sum = 16384;
    // What the weights leave of 32768 goes to the centre sample, so a flat area comes out
    // unchanged. The starting sum of 16384 rounds the final shift by 15.
    int rest = 32768;
    for (int y = i / size - 1; y <= i / size + 1; ++y) {
      for (int x = std::max(i % size - 1, 0); x <= std::min(i % size + 1, size - 1); ++x) {
        sum += (weight(x, y) * p(x, y) + 128) & ~255;
        rest -= weight(x, y);
      }
    }
    out.push_back((sum + ((rest * plane[i] + 128) & ~255)) >> 15);
  }
  return out;
}

TEST(Smoothing, MatchesItsDefinition) {
  OrcPreSmoothingRows rows;
  ASSERT_EQ(OrcPreSmoothingRowsCreate(rows, 48), OrcOk);
  for (const int levels : {2, 12, 256}) {
    const auto picture = PaintedPicture(
        48, 48, [levels](int x, int y) { return (x > 20) * 255 + (x > 20 ? -1 : 1) * Grain(x, y, levels); });
    std::vector<int> expected = LumaOf(picture->planes);
    // The two zeros are the gradient passes that the count of 2 in the filter call asks for. The
    // list then ends with 10: the 9 passed to the filter, and the 500 behind it, must have no
    // effect.
    for (const int strength : {0, 0, 2048, 10}) expected = SmoothedOnce(expected, 48, strength);
    const uint16_t strengths[] = {2048, 10, 9, 500};
    OrcPreRowFilter(rows, picture->planes.Frame(), 2, strengths);
    EXPECT_EQ(LumaOf(picture->planes), expected) << levels;
  }

  const auto dropOfSpot = [&rows](OrcPreMean mean) {
    const auto picture = PaintedPicture(48, 48, [](int x, int y) { return x == 9 && y == 9 ? 228 : 100; });
    const uint16_t strength[] = {512};
    OrcPreRowFilter(rows, picture->planes.Frame(), 0, strength, mean);
    return 228 - picture->planes.luma(9, 9);
  };
  // Eight neighbours of weight 512 pull the spot down by 8 * 512 * 128 / 32768 = 16; the coarse
  // mean takes off twice that.
  EXPECT_EQ(dropOfSpot(OrcPreMean::kFine), 16);
  EXPECT_EQ(dropOfSpot(OrcPreMean::kCoarse), 32);
}

TEST(Filters3x3, UnsharpMaskAndMedian) {
  uint8_t scratch[32];
  for (const auto& [mode, spot, expected] :
       {std::tuple{0, 120, 120}, {1, 110, 110}, {1, 120, 127}, {32, 120, 138}, {40, 120, 138}, {32, 250, 255}}) {
    // Row 5 has spots in columns 0, 5, 10 and 15. The last lies on the picture's edge, which has
    // to stay as it was.
    const auto picture = PaintedPicture(16, 16, [s = spot](int x, int y) { return x % 5 == 0 && y == 5 ? s : 100; });
    OrcPreUnsharp3x3(picture->planes.Frame(), mode, scratch);
    EXPECT_EQ(picture->planes.luma(5, 5), expected) << mode;
    EXPECT_EQ(picture->planes.luma(15, 5), spot);
  }

  const auto picture = PaintedPicture(16, 16, [](int x, int y) { return Grain(x, y, 256); });
  std::vector<int> expected = LumaOf(picture->planes);
  for (int y = 1; y < 15; ++y) {
    for (int x = 1; x < 15; ++x) {
      std::array<int, 9> window;
      // Taken from the generator, not from results, so the in-place filter has to use unfiltered
      // neighbours too. Border samples keep their input.
      for (int i = 0; i < 9; ++i) window[i] = Grain(x + i % 3 - 1, y + i / 3 - 1, 256);
      std::sort(window.begin(), window.end());
      expected[16 * y + x] = window[4];
    }
  }
  // Has to come before the whole-picture filter, which overwrites the neighbours read here.
  EXPECT_EQ(OrcPreMedian3x3At(picture->planes.luma, 3, 7), expected[16 * 7 + 3]);
  OrcPreMedian3x3(picture->planes.Frame(), scratch);
  EXPECT_EQ(LumaOf(picture->planes), expected);
}

TEST(BlockDiffusion, SmoothsByTheFineNoiseOfEachMacroblock) {
  // Two columns of macroblocks each: flat, with fine noise, and with coarse texture.
  const auto picture = PaintedPicture(112, 48, [](int x, int y) {
    // The changes at columns 40 and 72 fall in the middle of macroblocks 2 and 4, so macroblocks
    // 1, 3 and 5 have at least 8 samples of their own kind on either side.
    return 100 + Grain(x, y, x < 40 ? 1 : x < 72 ? 7 : 150);
  });
  const OrcPicturePlanes& planes = picture->planes;
  OrcPreFilterState state;
  ASSERT_EQ(OrcPreFilterStateCreate(state, 3, 7), OrcOk);
  OrcPreMbStrengthStats(state, planes.luma);
  EXPECT_EQ(OrcPreMbStrengthMean(state, 7 + 1), 0);
  EXPECT_GT(OrcPreMbStrengthMean(state, 7 + 3), 5);
  EXPECT_EQ(OrcPreMbStrengthMean(state, 7 + 5), 0);

  const double noise = Roughness(planes, 3, 1);
  const double noiseAtTheEdge = Roughness(planes, 3, 2);
  const double texture = Roughness(planes, 5, 1);
  OrcPreDiffuseBlocks(planes.Frame(), {4, 10, 10}, state);
  EXPECT_EQ(Roughness(planes, 1, 1), 0);
  EXPECT_LT(Roughness(planes, 3, 1), noise / 2);
  EXPECT_EQ(Roughness(planes, 3, 2), noiseAtTheEdge);
  EXPECT_GT(Roughness(planes, 5, 1), texture * 0.75);
}

TEST(BlockDiffusion, OneStepByHand) {
  const auto picture = PaintedPicture(48, 48, [](int x, int y) { return x == 16 && y == 16 ? 111 : 100; });
  OrcPreDiffusePlane(picture->planes.Frame(), {.iterations = 1, .level = 32, .strength = 64});
  // Four neighbours 11 below, each of weight 16384 e^(-100 / 400) = 12759: -44 * 12759 * 64 >> 22.
  EXPECT_EQ(picture->planes.luma(16, 16), 111 - 9);
}

// Each Run paints a new 80x80 picture, 5x5 macroblocks, so a later Run does not filter the output
// of an earlier one.
class FlatDenoise : public testing::Test {
 protected:
  template <class Luma>
  void Run(Luma luma, OrcDiffuseOptions options = {}) {
    picture = PaintedPicture(80, 80, luma);
    ASSERT_EQ(OrcDiffuseCtxCreate(ctx, 80, 80), OrcOk);
    OrcDiffuseFrame(ctx, {OrcDiffuseFormat::kBiplanar420, picture->planes.luma, picture->planes.chroma}, options,
                    &picture->mbMapSet);
  }

  static int Speck(int x, int y) { return x == 36 && y == 36 ? 101 : 100; }

  OrcDiffuseCtx ctx;
  std::unique_ptr<OrcAnalysedPicture> picture;
};

TEST_F(FlatDenoise, CorrectsOneHalfOfTheCheckerboard) {
  Run(Speck, {.phase = 0});
  EXPECT_EQ(picture->planes.luma(36, 36), 101);
  // Half of the term comes off: 101 - 4 / 2 = 99. In phase 0 the speck's position belongs to the
  // half that is left alone.
  Run(Speck, {.phase = 1});
  EXPECT_EQ(picture->planes.luma(36, 36), 99);  // Four directions give a term of 4.

  const OrcPreMbMapSet& set = picture->mbMapSet;
  EXPECT_EQ(set.maps[0][0], kOrcNotFlat);
  EXPECT_EQ(OrcPreMbQpAdjust(set, 2 * 5 + 2, 30), 25);  // The speck's block on the first grid,
  EXPECT_EQ(OrcPreMbQpAdjust(set, 1 * 5 + 1, 30), 29);  // and on the second.
  EXPECT_EQ(OrcPreMbQpAdjust(set, 3 * 5 + 3, 30), 30);
  EXPECT_EQ(OrcPreMbQpAdjust(set, 25, 60), 51);
  OrcPreMbMapFill(picture->mbMapSet, 1);  // Flat on both grids.
  for (const auto& [qp, expected] : {std::pair{30, 24}, {36, 29}, {50, 50}, {3, 3}, {4, 4}, {12, 9}}) {
    EXPECT_EQ(OrcPreMbQpAdjust(set, 0, qp), expected) << qp;
  }
  OrcPreMbMapFill(picture->mbMapSet, 0xFF);  // Every byte, so -1: flat nowhere.
  EXPECT_EQ(set.maps[1][24], kOrcNotFlat);
  EXPECT_EQ(OrcPreMbQpAdjust(set, 0, 30), 30);

  Run(Speck, {.mode = kOrcDiffuseMarkBlocks});
  // The speck's macroblock covers 32 to 47 both ways, so (47, 47) is its last marked sample and
  // (48, 48) belongs to the next one.
  EXPECT_EQ(picture->planes.luma(47, 47), 255);
  EXPECT_EQ(picture->planes.luma(48, 48), 100);
}

TEST_F(FlatDenoise, ClipsAndSparesTexture) {
  Run([](int x, int y) { return x == 36 && y == 36 ? 7 : 0; }, {.phase = 1});
  EXPECT_EQ(picture->planes.luma(36, 36), 0);  // Half of its term is 14.

  const auto textured = [](int x, int y) { return 100 + Grain(x, y, 9); };
  Run(textured);
  EXPECT_EQ(LumaOf(picture->planes), LumaOf(PaintedPicture(80, 80, textured)->planes));
}

#ifndef _WIN32
TEST_F(FlatDenoise, TheDumpFollowsNoLink) {
  namespace fs = std::filesystem;
  Run(Speck);
  const uint32_t frame = 10000 + std::random_device()() % 90000;  // Other runs share the folder.
  const std::string path = "/tmp/mbmap_" + std::to_string(frame) + "_80x80.raw";
  fs::create_symlink(path + ".target", path);
  OrcPreDumpMbMap(picture->mbMapSet, frame);
  // Removing a path that does not exist returns false, so this shows that nothing was written
  // through the dangling link. The link itself must go before the second dump, which has to create
  // a plain file.
  EXPECT_FALSE(fs::remove(path + ".target"));
  fs::remove(path);

  OrcPreDumpMbMap(picture->mbMapSet, frame);
  std::string written;
  std::getline(std::ifstream(path), written);
  fs::remove(path);
  std::string expected(25, 0);
  expected[2 * 5 + 2] = static_cast<char>(200);
  EXPECT_EQ(written, expected);
}
#endif

TEST_F(FlatDenoise, PackedPictures) {
  std::vector<uint8_t> packed(160 * 80, 128);
  // Luma sits in the odd bytes, and the chroma in the even ones stays at 128. A single luma byte
  // may change.
  for (int i = 0; i < 80 * 80; ++i) packed[2 * i + 1] = static_cast<uint8_t>(Speck(i % 80, i / 80));
  std::vector<uint8_t> expected = packed;
  expected[2 * (36 * 80 + 36) + 1] = 99;
  ASSERT_EQ(OrcDiffuseCtxCreate(ctx, 80, 80), OrcOk);
  OrcDiffuseFrame(ctx, {OrcDiffuseFormat::kPacked422, {packed.data(), 160}}, {.phase = 1}, nullptr);
  EXPECT_EQ(packed, expected);
}

}  // namespace
}  // namespace orcane
