#include "orcane/encoder/preanalysis/filters/smoothing_sse2.h"

#include <algorithm>

namespace orcane {
namespace {

constexpr int kGroup = 8;            // Columns in one vector of 16-bit lanes.
constexpr int kWindow = kGroup + 2;  // The columns that a group's 3x3 windows cover.
constexpr int16_t kTwelfth = 5461;   // 65536 / 12; the coarse mean's weights are 3 x 5461 = 16383rds.

__m128i Widen(const uint8_t* samples) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)), _mm_setzero_si128());
}
__m128i Load(const uint16_t* weights) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)); }

void Store(uint16_t* weights, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), v); }
void Store(uint8_t* samples, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), v); }

__m128i Abs(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <class T>
OrcPreRowTriple<T> At(OrcPreRowTriple<T> rows, int x) {
  return {rows[0] + x, rows[1] + x, rows[2] + x};
}

// Columns x - 1 .. x + 8 of three rows, copied where they lie in the row and zero beyond its ends, for a group whose
// windows would reach past them. A zero weight stands for "no neighbour".
template <class T>
class PaddedColumns {
 public:
  PaddedColumns(OrcPreRowTriple<T> rows, int x, int width) {
    for (int r = 0; r < 3; ++r) {
      for (int i = std::max(0, 1 - x); i < std::min(kWindow, width - x + 1); ++i) columns_[r][i] = rows[r][x - 1 + i];
    }
  }

  OrcPreRowTriple<T> Rows() const { return {&columns_[0][1], &columns_[1][1], &columns_[2][1]}; }

 private:
  T columns_[3][kWindow] = {};
};

// Stores what `kernel` makes of the eight windows from column x into out[x ..], but not past out[end - 1], which lies
// inside the row. A group whose windows would leave the row works on padded copies of its rows.
template <class Out, class Kernel, class... T>
void StoreGroup(Out* out, int x, int end, int width, Kernel kernel, OrcPreRowTriple<T>... rows) {
  if (x >= 1 && x + kGroup + 1 <= width) return Store(out + x, kernel(At(rows, x)...));
  Out lanes[kGroup];
  Store(lanes, kernel(PaddedColumns<T>(rows, x, width).Rows()...));
  std::copy_n(lanes, std::min(kGroup, end - x), out + x);
}

// |gx| + |gy| of the 3x3 Sobel operator at eight columns; at most 1530.
__m128i GradientSums(OrcPreRowTriple<uint8_t> rows) {
  const auto across = [](const uint8_t* row) { return _mm_sub_epi16(Widen(row + 1), Widen(row - 1)); };
  const auto smeared = [](const uint8_t* row) {
    return _mm_add_epi16(_mm_add_epi16(Widen(row - 1), Widen(row + 1)), _mm_slli_epi16(Widen(row), 1));
  };
  const __m128i gx = _mm_add_epi16(_mm_add_epi16(across(rows[0]), across(rows[2])), _mm_slli_epi16(across(rows[1]), 1));
  const __m128i gy = _mm_sub_epi16(smeared(rows[2]), smeared(rows[0]));
  return _mm_add_epi16(Abs(gx), Abs(gy));
}

__m128i GradientWeights(OrcPreRowTriple<uint8_t> rows) { return OrcPreReciprocal16384_SSE2(GradientSums(rows)); }

// A sample times 128 fills 15 bits, so the upper half of its product with a weight is the product / 512.
__m128i Scaled(const uint8_t* samples) { return _mm_slli_epi16(Widen(samples), 7); }

__m128i CoarseMeans(OrcPreRowTriple<uint16_t> weights, OrcPreRowTriple<uint8_t> source) {
  __m128i products = _mm_setzero_si128();
  __m128i windowWeight = _mm_setzero_si128();
  for (int r = 0; r < 3; ++r) {
    for (int dx = -1; dx <= 1; ++dx) {
      const __m128i weight = Load(weights[r] + dx);
      products = _mm_adds_epu16(products, _mm_mulhi_epu16(weight, Scaled(source[r] + dx)));
      windowWeight = _mm_add_epi16(windowWeight, weight);
    }
  }
  // Nine weights of 2048 outweigh 16383, so the centre's own share can be negative; its product is then signed.
  const __m128i centreWeight = _mm_subs_epi16(_mm_set1_epi16(3 * kTwelfth), windowWeight);
  const __m128i sum = _mm_adds_epi16(products, _mm_mulhi_epi16(centreWeight, Scaled(source[1])));
  const __m128i means = _mm_srai_epi16(_mm_adds_epi16(sum, _mm_set1_epi16(16)), 5);
  return _mm_packus_epi16(means, means);
}

// Row y's mean. Rows beyond the plane are its edge rows, and the edge rows borrow the weights of their neighbours.
void MeanOfRow(const OrcPreSmoothPass& pass, int y) {
  const int last = pass.height - 1;
  const auto weightRow = [&](int dy) { return pass.weights.Row(std::clamp(y + dy, 1, last - 1)); };
  const auto sourceRow = [&](int dy) { return pass.source.Row(std::clamp(y + dy, 0, last)); };
  OrcPreWeightedMeanRow_SSE2({weightRow(-1), weightRow(0), weightRow(1)}, {sourceRow(-1), sourceRow(0), sourceRow(1)},
                             pass.destination.Row(y), pass.width);
}

}  // namespace

__m128i OrcPreReciprocal16384_SSE2(__m128i gradients) {
  const auto quotients = [](__m128i sums) {
    const __m128i divisors = _mm_add_epi32(sums, _mm_set1_epi32(8));
    const __m128i dividends = _mm_sub_epi32(_mm_set1_epi32(16384), _mm_srli_epi32(divisors, 1));
    return _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(dividends), _mm_cvtepi32_ps(divisors)));
  };
  const __m128i zero = _mm_setzero_si128();
  return _mm_packs_epi32(quotients(_mm_unpacklo_epi16(gradients, zero)),
                         quotients(_mm_unpackhi_epi16(gradients, zero)));
}

void OrcPreGradientWeightRow_SSE2(Block<const uint8_t> source, uint16_t* weights, int width) {
  const OrcPreRowTriple<uint8_t> rows = {source.Row(-1), source.Row(0), source.Row(1)};
  for (int x = 1; x < width - 1; x += kGroup) StoreGroup(weights, x, width - 1, width, GradientWeights, rows);
  weights[0] = weights[1];
  weights[width - 1] = weights[width - 2];
}

void OrcPreWeightRowFill_SSE2(uint16_t strength, uint16_t* weights, int width) {
  const __m128i strengths = _mm_set1_epi16(static_cast<int16_t>(strength));
  for (int x = 0; x + kGroup <= width; x += kGroup) Store(weights + x, strengths);
}

void OrcPreWeightedMeanRow_SSE2(OrcPreRowTriple<uint16_t> weights, OrcPreRowTriple<uint8_t> source, uint8_t* row,
                                int width) {
  for (int x = 0; x < width; x += kGroup) StoreGroup(row, x, width, width, CoarseMeans, weights, source);
}

void OrcPreSmoothRowStep_SSE2(const OrcPreSmoothPass& pass, int row) {
  MeanOfRow(pass, row);
  if (row == 1) MeanOfRow(pass, 0);
  if (row == pass.height - 2) MeanOfRow(pass, pass.height - 1);
}

}  // namespace orcane
