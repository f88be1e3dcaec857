// The SSE2 forms of the smoothing's kernels, against the formulas that define them.

#include "orcane/encoder/preanalysis/filters/smoothing_sse2.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "orcane/encoder/preanalysis/filters/smoothing.h"
#include "tests/orcane/encoder/analysis_fixtures.h"

namespace orcane {
namespace {

using Painter = std::function<int(int x, int y)>;

// Three rows of exactly `width` samples or weights, so that a read or write past either end shows under ASan.
template <class T>
struct ThreeRows {
  int width;
  std::vector<T> values;

  // Values are stored row after row: at width 3, i = 5 paints column 2 of row 1.
  ThreeRows(int width, const Painter& paint) : width(width), values(3 * width) {
    for (int i = 0; i < 3 * width; ++i) values[i] = static_cast<T>(paint(i % width, i / width));
  }
  int operator()(int x, int y) const { return values[y * width + x]; }
  // The pointers run from the top row to the bottom one and point into `values`, so they must not
  // outlive this object.
  OrcPreRowTriple<T> Triple() const { return {&values[0], &values[width], &values[2 * width]}; }
};

TEST(SmoothingSse2, ReciprocalIsTheTable) {
  // Runs the kernel on eight consecutive sums; lane 0 holds `first`.
  const auto reciprocals = [](uint16_t first) {
    const __m128i sums =
        _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(first)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    std::array<uint16_t, 8> out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), OrcPreReciprocal16384_SSE2(sums));
    return out;
  };
  // For 8-bit samples the two Sobel magnitudes add up to at most 6 x 255 = 1530, so this range
  // covers each sum that a picture can produce.
  for (int g = 0; g < 1536; g += 8) {
    const auto out = reciprocals(static_cast<uint16_t>(g));
    for (int lane = 0; lane < 8; ++lane) ASSERT_EQ(out[lane], 16384 / (8 + g + lane)) << g + lane;
  }
  // 16384 / 16383 and 16384 / 16384; the second quotient is exactly one half, and the rounding makes it even.
  const auto last = reciprocals(16375);
  // Integer division would give 1 for both sums, so the formula of the loop above does not extend
  // to a divisor of 16384.
  EXPECT_EQ(last[0], 1);
  EXPECT_EQ(last[1], 0);
}

TEST(SmoothingSse2, GradientWeightsAreTheSobelReciprocals) {
  const Painter grain = [](int x, int y) { return Grain(x, y, 256); };
  const Painter step = [](int x, int) { return x >= 8 ? 255 : 0; };
  for (const auto& [width, paint] :
       {std::pair{3, grain}, {8, grain}, {10, grain}, {17, grain}, {40, grain}, {16, step}}) {
    const ThreeRows<uint8_t> source(width, paint);
    // The 7 in the extra last element is a sentinel: the kernel must leave it alone, and the
    // comparison of whole vectors checks that too.
    std::vector<uint16_t> expected(width + 1, 7);
    for (int x = 1; x < width - 1; ++x) {
      const auto column = [&](int at) { return source(at, 0) + 2 * source(at, 1) + source(at, 2); };
      const auto row = [&](int at) { return source(x - 1, at) + 2 * source(x, at) + source(x + 1, at); };
      expected[x] =
          static_cast<uint16_t>(16384 / (8 + std::abs(column(x + 1) - column(x - 1)) + std::abs(row(2) - row(0))));
    }
    // The edge columns have no neighbour on one side and take the weight of the column next to
    // them. At width 3 all three weights are therefore that of column 1.
    expected[0] = expected[1];
    expected[width - 1] = expected[width - 2];
    std::vector<uint16_t> weights(width + 1, 7);
    // The view starts at the middle row, with the width as its stride, because the gradient also
    // needs the rows above and below.
    OrcPreGradientWeightRow_SSE2({source.values.data() + width, width}, weights.data(), width);
    EXPECT_EQ(weights, expected) << width;
  }

  // Beside a step from 0 to 255 the gradient sum is 1020.
  const ThreeRows<uint8_t> source(16, step);
  std::vector<uint16_t> weights(16);
  OrcPreGradientWeightRow_SSE2({source.values.data() + 16, 16}, weights.data(), 16);
  // Column 6 has only zeros on both sides: 16384 / 8 = 2048. Columns 7 and 8 straddle the step:
  // 16384 / (8 + 1020) = 15.9, cut to 15.
  EXPECT_EQ(weights[6], 2048);
  EXPECT_EQ(weights[7], 15);
  EXPECT_EQ(weights[8], 15);
}

// Only whole groups are written: width 13 fills columns 0 to 7 and leaves 8 to 12 as they were,
// and widths below 8 write nothing. A caller with another width must fill the tail itself.
TEST(SmoothingSse2, FillsWholeGroupsOfEight) {
  for (const int width : {1, 7, 8, 13, 16}) {
    std::vector<uint16_t> weights(24, 7);
    OrcPreWeightRowFill_SSE2(2048, weights.data(), width);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(weights[x], x < width / 8 * 8 ? 2048 : 7) << width << " " << x;
  }
}

// The coarse mean from its definition, over the window positions inside the row.
std::vector<uint8_t> CoarseMeans(const ThreeRows<uint16_t>& weights, const ThreeRows<uint8_t>& samples) {
  const int width = samples.width;
  std::vector<uint8_t> means;
  for (int x = 0; x < width; ++x) {
    int products = 0;
    int windowWeight = 0;
    for (int y = 0; y < 3; ++y) {
      for (int at = std::max(x - 1, 0); at <= std::min(x + 1, width - 1); ++at) {
        // Each product is shifted, and so truncated, on its own before it is added. Summing first
        // and shifting once would give other results.
        products += weights(at, y) * (samples(at, y) * 128) >> 16;
        windowWeight += weights(at, y);
      }
    }
    // The centre sample, already counted once with its own weight, also takes what the window
    // leaves of 16383. That remainder can be negative, and the shift then rounds down. A full
    // weight of 16383 scales a sample by about 32, which the shift by 5 below undoes. For a flat
    // 100 with weights of 2048: 9 x 400 - 401 = 3199, and (3199 + 16) >> 5 = 100.
    const int centre = (5461 * 3 - windowWeight) * (samples(x, 1) * 128) >> 16;
    means.push_back(static_cast<uint8_t>(std::clamp((products + centre + 16) >> 5, 0, 255)));
  }
  return means;
}

TEST(SmoothingSse2, WeightedMeanFollowsItsDefinition) {
  const auto constant = [](int value) { return Painter([value](int, int) { return value; }); };
  const auto spot = [](int value, int around) {
    return Painter([=](int x, int y) { return x == 5 && y == 1 ? value : around; });
  };
  const Painter grain = [](int x, int y) { return Grain(x, y, 256); };
  // The coordinates are swapped, so that the weights do not simply follow the pattern of the
  // samples.
  const Painter weightGrain = [](int x, int y) { return Grain(y, x, 2049); };
  struct Case {
    int width;
    Painter samples;
    Painter weights;
    int atSpot;  // The mean at column 5, where known by hand; -1 where not.
  };
  // The 1 expected for the black spot comes from truncation: each of its eight neighbours adds 10
  // x 32640 >> 16 = 4, together 32, and (32 + 16) >> 5 = 1.
  const Case cases[] = {
      // Nine weights of 2048 leave the centre -2049: a flat row stays flat, and a lone extreme falls to the floor.
      {16, constant(100), constant(2048), 100},
      {16, spot(255, 0), constant(2048), 0},
      {16, constant(255), constant(10), 255},
      {16, spot(0, 255), constant(10), 1},
      // 228 + 8 x 512 x (100 - 228) / 16383: twice the step of the portable mean.
      {16, spot(228, 100), constant(512), 196},
      {3, grain, weightGrain, -1},
      {8, grain, weightGrain, -1},
      {9, grain, weightGrain, -1},
      {37, grain, weightGrain, -1},
      {37, grain, constant(2048), -1},
  };
  for (const Case& c : cases) {
    const ThreeRows<uint8_t> samples(c.width, c.samples);
    const ThreeRows<uint16_t> weights(c.width, c.weights);
    std::vector<uint8_t> row(c.width);
    OrcPreWeightedMeanRow_SSE2(weights.Triple(), samples.Triple(), row.data(), c.width);
    EXPECT_EQ(row, CoarseMeans(weights, samples)) << c.width << " " << c.samples(0, 0);
    if (c.atSpot >= 0) {
      EXPECT_EQ(row[5], c.atSpot) << c.width << " " << c.samples(0, 0);
    }
  }
}

// Row steps over a plane, with the weights of each row first, give the coarse pass of the row filter, edge rows
// included.
TEST(SmoothingSse2, RowStepsMakeTheCoarsePass) {
  constexpr int kSize = 48;
  // Painted anew for each strength, since the row filter changes the picture in place.
  const auto painted = [] {
    return PaintedPicture(kSize, kSize,
                          [](int x, int y) { return (x > 20) * 255 + (x > 20 ? -1 : 1) * Grain(x, y, 40); });
  };
  OrcPreSmoothingRows rows;
  ASSERT_EQ(OrcPreSmoothingRowsCreate(rows, kSize), OrcOk);
  for (const uint16_t strength : {0, 10, 2048}) {
    // Strength 0 stands for weights taken from the gradient; the other two are constant weights
    // for the whole plane.
    const bool byGradient = strength == 0;
    const auto picture = painted();
    const Block<uint8_t> luma = picture->planes.luma;
    std::vector<uint8_t> source(kSize * kSize);
    // The copy has to be made before OrcPreRowFilter runs, as the row steps need the unfiltered
    // samples.
    for (int y = 0; y < kSize; ++y) std::copy_n(luma.Row(y), kSize, &source[y * kSize]);
    std::vector<uint16_t> weights(kSize * kSize);
    std::vector<uint8_t> destination(kSize * kSize);
    for (int y = 1; y < kSize - 1; ++y) {
      if (byGradient)
        OrcPreGradientWeightRow_SSE2({&source[y * kSize], kSize}, &weights[y * kSize], kSize);
      else
        OrcPreWeightRowFill_SSE2(strength, &weights[y * kSize], kSize);
    }
    const OrcPreSmoothPass pass = {
        {weights.data(), kSize}, {source.data(), kSize}, {destination.data(), kSize}, kSize, kSize};
    // Steps run for rows 1 to 46 only, while the comparison below covers rows 0 to 47. It holds
    // only if the first and last steps supply the edge rows as well.
    for (int y = 1; y < kSize - 1; ++y) OrcPreSmoothRowStep_SSE2(pass, y);

    const uint16_t strengths[] = {strength};
    OrcPreRowFilter(rows, picture->planes.Frame(), byGradient ? 1 : 0, std::span(strengths, byGradient ? 0 : 1),
                    OrcPreMean::kCoarse);
    for (int y = 0; y < kSize; ++y) {
      ASSERT_TRUE(std::equal(luma.Row(y), luma.Row(y) + kSize, &destination[y * kSize])) << strength << " " << y;
    }
    // Without this the test would also pass if both sides left the picture unfiltered.
    EXPECT_NE(destination, source);
  }
}

}  // namespace
}  // namespace orcane
