/*
 * Checks the sample arithmetic in three ways: portable kernels against their SSE2 twins on random
 * input, transforms and quarter-sample filters against slow reference formulas, and exact rounding
 * against fixed checksums. Random blocks and planes come from one generator in the fixture, which
 * starts from its default seed in each test, so failures repeat. The checksums therefore depend on
 * the order and number of draws as well as on the kernels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>

#include "codecs/mpeg4/kernels/idct.h"
#include "codecs/mpeg4/kernels/quarter_sample.h"
#include "codecs/mpeg4/output.h"

namespace kestrix::mpeg4 {
namespace {

class Mpeg4Kernels : public testing::Test {
 protected:
  // Yields 0 to limit - 1, so limit must be positive. Changing how values are drawn here or in
  // RandomBlock changes the input of the checksum tests.
  int Below(int limit) { return static_cast<int>(random_() % limit); }

  // Values run from -range to range - 1, so a range of 32768 covers the whole of int16_t without
  // overflowing it.
  BlockValues RandomBlock(int range) {
    BlockValues block;
    for (int16_t& value : block) value = static_cast<int16_t>(Below(2 * range) - range);
    return block;
  }

  // Noise of any strength, clipped so that strong noise is mostly 0 and 255.
  MPEG4Plane RandomPlane() {
    MPEG4Plane plane(32, 16, 8);
    const int base = Below(256), range = 1 << Below(11);
    for (uint8_t& sample : plane.buffer) sample = ClipSample(base + Below(2 * range) - range);
    return plane;
  }

  // The whole plane is compared, so a write outside the kernel's area shows.
  template <class Run>
  void ExpectTwinsAgree(const char* name, Run run) {
    // Both twins start from copies of one noisy plane, so samples that a kernel should leave alone
    // must still match afterwards.
    MPEG4Plane portable = RandomPlane(), sse2 = portable;
    run(kKernels_C, portable.At(0, 0));
    run(kKernels_SSE2, sse2.At(0, 0));
    ASSERT_EQ(portable.buffer, sse2.buffer) << name;
  }

 private:
  std::minstd_rand random_;
};

TEST_F(Mpeg4Kernels, SampleKernelsAgreeWithTheirTwins) {
  // A fatal assertion in ExpectTwinsAgree leaves only that helper, so the loop has to look for
  // failures itself.
  for (int round = 0; round < 1000 && !HasFailure(); ++round) {
    // Even rounds use the full 16-bit range to provoke saturation, and odd rounds use values near
    // the sample range, where results are not mostly clipped.
    const BlockValues values = RandomBlock(round % 2 ? 300 : 32768);
    const MPEG4Plane source = RandomPlane();
    // The random offset gives the source varying alignment and reaches up to three rows above the
    // picture, into the plane's border.
    const uint8_t* samples = source.Sample(Below(4), -Below(4));
    const Fraction fraction{uint8_t(round & 1), uint8_t(round >> 1 & 1), uint8_t(round >> 2 & 1)};
    const int qp = 1 + round % 31;
    const RowPair rows{{samples, samples + 40}, samples + 80, samples + 120, 16};
    ExpectTwinsAgree("store", [&](const Kernels& k, Area area) { k.storeClippedBlock(area, values); });
    ExpectTwinsAgree("add", [&](const Kernels& k, Area area) { k.addResidualBlock(area, values); });
    ExpectTwinsAgree("8x8", [&](const Kernels& k, Area area) { k.predictBlockHalfpel(area, samples, fraction); });
    ExpectTwinsAgree("16x16",
                     [&](const Kernels& k, Area area) { k.predictMacroblockHalfpel(area, samples, fraction); });
    ExpectTwinsAgree("top", [&](const Kernels& k, Area area) { k.deblockTopEdge(area, qp); });
    ExpectTwinsAgree("left", [&](const Kernels& k, Area area) { k.deblockLeftEdge(area, qp); });
    ExpectTwinsAgree("2vuy", [&](const Kernels& k, Area area) { k.writeRows2vuy(area, rows); });
  }
}

// A few large coefficients come closest to overflowing 16-bit lanes.
TEST_F(Mpeg4Kernels, TangentTransformAgreesWithItsTwinAtEveryMagnitude) {
  for (int round = 0; round < 30000; ++round) {
    BlockValues block = round % 8 ? BlockValues{} : RandomBlock(1 << Below(12));
    const int count = 1 + Below(4);
    // Dividing by count keeps the sum of magnitudes in an otherwise empty block within 2048. About
    // half of the draws are forced into the first row, so that large values often meet in one row
    // pass.
    for (int i = 0; i < count; ++i) block[Below(2) ? Below(8) : Below(64)] = (Below(4096) - 2048) / count;
    // More than half of the rounds get the limit 7, which includes every row. With a lower limit,
    // coefficients may lie in rows past it, and the twins must still treat them alike.
    const int rowLimit = std::min(Below(16), 7);
    BlockValues portable, sse2;
    kKernels_C.idctTangent(block, rowLimit, portable);
    kKernels_SSE2.idctTangent(block, rowLimit, sse2);
    ASSERT_EQ(portable, sse2) << round;
  }
}

// Sums the separable inverse DCT directly, with i % 8 as horizontal and i / 8 as vertical
// frequency. The DC weight is sqrt(0.125) squared, or 1/8, so a DC of 8 adds 1 to each sample.
double ExactInverse(const BlockValues& block, int x, int y) {
  const auto basis = [](int k, int n) {
    return k ? std::cos((2 * n + 1) * k * std::numbers::pi / 16) / 2 : std::sqrt(0.125);
  };
  double sum = 0;
  for (int i = 0; i < 64; ++i) sum += block[i] * basis(i % 8, x) * basis(i / 8, y);
  return sum;
}

TEST_F(Mpeg4Kernels, EveryTransformIsWithinOneOfTheExactResult) {
  for (int index = 0; index < 64; ++index) {
    const BlockValues dense = RandomBlock(100);
    CoefficientBlock sparse{.maxRow = index / 8, .maxCol = index % 8, .coefCount = 2};
    sparse.values[0] = 1001;
    // At index 0 this replaces the 1001, leaving one coefficient under a count of 2.
    sparse.values[index] = static_cast<int16_t>(Below(4096) - 2048);
    BlockValues tangent, cosine, chosen;
    MPEG4Core_IDCTTangent(dense, 7, tangent);
    MPEG4Core_IDCTCosine(dense, cosine);
    MPEG4Core_IDCT(kKernels_C, sparse, chosen);
    for (int i = 0; i < 64; ++i) {
      EXPECT_NEAR(tangent[i], ExactInverse(dense, i % 8, i / 8), 1);
      EXPECT_NEAR(cosine[i], std::round(ExactInverse(dense, i % 8, i / 8)), 1);
      // Rounding to nearest alone can be off by 0.5, so this bound leaves the sparse path just
      // 0.03 for its own error.
      EXPECT_NEAR(chosen[i], ExactInverse(sparse.values, i % 8, i / 8), 0.53);
    }
  }
}

TEST_F(Mpeg4Kernels, TheChoiceOfTransformShowsInTheRoundingOfHalves) {
  struct Case {
    int16_t dc, atColumn4;
    int coefCount, expected;
  };
  // At column 1, a coefficient of 100 in column 4 contributes -12.5, and 8 with 108 gives 1 -
  // 13.5, again -12.5. Within such a pair only coefCount differs, so it alone moves the result
  // between -13 and -12. DC 12 gives 1.5, which must round away from zero.
  for (const Case& c : {Case{12, 0, 5, 2},
                        {-12, 0, 5, -2},
                        {11, 0, 1, 1},
                        {0, 100, 1, -13},
                        {0, 100, 2, -12},
                        {8, 108, 2, -13},
                        {8, 108, 3, -12}}) {
    const CoefficientBlock block{{{{c.dc, 0, 0, 0, c.atColumn4}}}, 0, c.atColumn4 ? 4 : 0, c.coefCount};
    BlockValues residual;
    MPEG4Core_IDCT(kKernels_C, block, residual);
    EXPECT_EQ(residual[1], c.expected) << c.dc << " " << c.coefCount;
  }
}

// Order matters to this hash, so swapped samples are noticed. The arithmetic is unsigned and wraps
// modulo 2^32, negative values included.
uint32_t Hash(uint32_t hash, int value) { return hash * 31 + value; }

// No outside decoder rounds like this one. The checksums here and below come from a separate model of the arithmetic.
TEST_F(Mpeg4Kernels, TheRoundingOfTheTransformsNeverChanges) {
  std::array<uint32_t, 3> hashes{};
  for (int round = 0; round < 630; ++round) {
    const BlockValues dense = RandomBlock(8 << round % 6);
    // 630 rounds visit each of the 63 AC positions ten times.
    const int index = 1 + round % 63;
    // The count is 1 when the DC is zero, but a zero at index still counts as a coefficient. Both
    // choices affect which transform is picked and therefore the third checksum.
    CoefficientBlock sparse{.maxRow = index / 8, .maxCol = index % 8, .coefCount = dense[0] ? 2 : 1};
    for (const int i : {0, index}) sparse.values[i] = static_cast<int16_t>(8 * dense[i]);
    std::array<BlockValues, 3> results;
    MPEG4Core_IDCTTangent(dense, 7, results[0]);
    MPEG4Core_IDCTCosine(dense, results[1]);
    MPEG4Core_IDCT(kKernels_C, sparse, results[2]);
    for (size_t kind = 0; kind < results.size(); ++kind)
      for (const int value : results[kind]) hashes[kind] = Hash(hashes[kind], value);
  }
  EXPECT_EQ(hashes, (std::array<uint32_t, 3>{0xBB909434, 0x00FA272E, 0xE41392F0}));
}

TEST_F(Mpeg4Kernels, TheRoundingOfThePostFilterNeverChanges) {
  uint32_t hash = 0;
  for (int round = 0; round < 4000; ++round) {
    uint8_t lines[8][10] = {};
    // The edge lies between samples 4 and 5, with a step of -11 to 11 across it. Noise, step and
    // quantiser repeat after 13, 23 and 28 rounds, so no combination of the three occurs twice in
    // 4000 rounds.
    for (int n = 0; n < 10; ++n) lines[0][n] = 100 + Below(2 + round % 13) + (n > 4 ? round % 23 - 11 : 0);
    kKernels_C.deblockLeftEdge({&lines[0][5], sizeof lines[0]}, 4 + round % 28);
    for (const int sample : lines[0]) hash = Hash(hash, sample);
  }
  EXPECT_EQ(hash, 0xDB3ACF3Eu);
}

// The filter of ISO/IEC 14496-2 7.6.2.2 over a whole line, mirrored at both ends.
std::vector<int> QuarterSamples(std::vector<int> line, int quarters, int rounding) {
  constexpr int kTaps[] = {-8, 24, -48, 160, 160, -48, 24, -8};
  const size_t size = line.size() - 1;
  line.insert(line.end(), {line[size], line[size - 1], line[size - 2]});
  line.insert(line.begin(), {line[2], line[1], line[0]});
  std::vector<int> result;
  for (size_t i = 0; i < size; ++i) {
    // The taps sum to 256. Division truncates towards zero where a shift would round down, but
    // clipping turns negative results into 0 either way.
    const int half = ClipSample(std::inner_product(kTaps, kTaps + 8, &line[i], 128 - rounding) / 256);
    const int halves[] = {line[i + 3], half, line[i + 4]};
    result.push_back((halves[quarters / 2] + halves[(quarters + 1) / 2] + 1 - rounding) / 2);
  }
  return result;
}

TEST_F(Mpeg4Kernels, QuarterSamplePredictionFiltersRowsAndThenColumns) {
  for (int round = 0; round < 256; ++round) {
    const int size = round & 32 ? 16 : 8;
    // The low six bits of round cover all 4 x 4 fractions with both roundings and both sizes, four
    // times over with fresh noise.
    const Fraction fraction{uint8_t(round & 3), uint8_t(round >> 2 & 3), uint8_t(round >> 4 & 1)};
    MPEG4Plane source = RandomPlane(), predicted = source;
    (size == 8 ? MPEG4Core_PredictQpel<8> : MPEG4Core_PredictQpel<16>)(predicted.At(0, 0), source.Sample(0, 0),
                                                                       fraction);

    std::vector<std::vector<int>> columns(size);
    // One row more than the block is filtered, because the column pass needs size + 1 samples as
    // input.
    for (int y = 0; y <= size; ++y) {
      const auto row = QuarterSamples({source.Sample(0, y), source.Sample(size + 1, y)}, fraction.x, fraction.rounding);
      for (int x = 0; x < size; ++x) columns[x].push_back(row[x]);
    }
    for (int x = 0; x < size; ++x) {
      const auto column = QuarterSamples(columns[x], fraction.y, fraction.rounding);
      for (int y = 0; y < size; ++y) ASSERT_EQ(*predicted.Sample(x, y), column[y]) << round;
    }
  }
}

TEST(Mpeg4Output, TablesLimitVideoRangeAndCompressFullRange) {
  const OutputTables video = MPEG4Core_BuildOutputTables(kUnityGamma, false);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(video.lumaTable[i], std::clamp(i, 1, 254));
    EXPECT_EQ(video.chromaTable[i], std::clamp(i, 1, 254));
  }
  const OutputTables full = MPEG4Core_BuildOutputTables(kUnityGamma, true);
  // Luma shrinks by 219/255: 128 becomes 16 + 109.9, or 126. Chroma keeps 128 as its neutral
  // value, and since 1 already maps to 16, 0 falls just below at 15.
  for (const auto [sample, luma, chroma] : {std::array{0, 16, 15}, {1, 17, 16}, {128, 126, 128}, {255, 235, 240}}) {
    EXPECT_EQ(full.lumaTable[sample], luma);
    EXPECT_EQ(full.chromaTable[sample], chroma);
  }
}

}  // namespace
}  // namespace kestrix::mpeg4
