// The SSE2 forms of the smoothing's kernels, against the formulas that define them.

#include "orcane/encoder/preanalysis/filters/smoothing_sse2.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/orcane/encoder/analysis_fixtures.h"

namespace orcane {
namespace {

using Painter = std::function<int(int x, int y)>;

// Three rows of exactly `width` samples or weights, so that a read or write past either end shows under ASan.
template <class T>
struct ThreeRows {
  int width;
  std::vector<T> values;

  ThreeRows(int width, const Painter& paint) : width(width), values(3 * width) {
    for (int i = 0; i < 3 * width; ++i) values[i] = static_cast<T>(paint(i % width, i / width));
  }
  int operator()(int x, int y) const { return values[y * width + x]; }
  OrcPreRowTriple<T> Triple() const { return {&values[0], &values[width], &values[2 * width]}; }
};

TEST(SmoothingSse2, ReciprocalIsTheTable) {
  const auto reciprocals = [](uint16_t first) {
    const __m128i sums =
        _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(first)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    std::array<uint16_t, 8> out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), OrcPreReciprocal16384_SSE2(sums));
    return out;
  };
  for (int g = 0; g < 1536; g += 8) {
    const auto out = reciprocals(static_cast<uint16_t>(g));
    for (int lane = 0; lane < 8; ++lane) ASSERT_EQ(out[lane], 16384 / (8 + g + lane)) << g + lane;
  }
  // 16384 / 16383 and 16384 / 16384; the second quotient is exactly one half, and the rounding makes it even.
  const auto last = reciprocals(16375);
  EXPECT_EQ(last[0], 1);
  EXPECT_EQ(last[1], 0);
}

TEST(SmoothingSse2, GradientWeightsAreTheSobelReciprocals) {
  const Painter grain = [](int x, int y) { return Grain(x, y, 256); };
  const Painter step = [](int x, int) { return x >= 8 ? 255 : 0; };
  for (const auto& [width, paint] :
       {std::pair{3, grain}, {8, grain}, {10, grain}, {17, grain}, {40, grain}, {16, step}}) {
    const ThreeRows<uint8_t> source(width, paint);
    std::vector<uint16_t> expected(width + 1, 7);
    for (int x = 1; x < width - 1; ++x) {
      const auto column = [&](int at) { return source(at, 0) + 2 * source(at, 1) + source(at, 2); };
      const auto row = [&](int at) { return source(x - 1, at) + 2 * source(x, at) + source(x + 1, at); };
      expected[x] =
          static_cast<uint16_t>(16384 / (8 + std::abs(column(x + 1) - column(x - 1)) + std::abs(row(2) - row(0))));
    }
    expected[0] = expected[1];
    expected[width - 1] = expected[width - 2];
    std::vector<uint16_t> weights(width + 1, 7);
    OrcPreGradientWeightRow_SSE2({source.values.data() + width, width}, weights.data(), width);
    EXPECT_EQ(weights, expected) << width;
  }

  // Beside a step from 0 to 255 the gradient sum is 1020.
  const ThreeRows<uint8_t> source(16, step);
  std::vector<uint16_t> weights(16);
  OrcPreGradientWeightRow_SSE2({source.values.data() + 16, 16}, weights.data(), 16);
  EXPECT_EQ(weights[6], 2048);
  EXPECT_EQ(weights[7], 15);
  EXPECT_EQ(weights[8], 15);
}

TEST(SmoothingSse2, FillsWholeGroupsOfEight) {
  for (const int width : {1, 7, 8, 13, 16}) {
    std::vector<uint16_t> weights(24, 7);
    OrcPreWeightRowFill_SSE2(2048, weights.data(), width);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(weights[x], x < width / 8 * 8 ? 2048 : 7) << width << " " << x;
  }
}

}  // namespace
}  // namespace orcane
