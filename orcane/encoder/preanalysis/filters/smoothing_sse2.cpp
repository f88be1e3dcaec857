#include "orcane/encoder/preanalysis/filters/smoothing_sse2.h"

#include <algorithm>

namespace orcane {
namespace {

constexpr int kGroup = 8;            // Columns in one vector of 16-bit lanes.
constexpr int kWindow = kGroup + 2;  // The columns that a group's 3x3 windows cover.

__m128i Widen(const uint8_t* samples) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)), _mm_setzero_si128());
}

void Store(uint16_t* weights, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), v); }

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

OrcPreRowTriple<uint8_t> SourceRows(Block<const uint8_t> source) {
  return {source.Row(-1), source.Row(0), source.Row(1)};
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
  for (int x = 1; x < width - 1; x += kGroup)
    StoreGroup(weights, x, width - 1, width, GradientWeights, SourceRows(source));
  weights[0] = weights[1];
  weights[width - 1] = weights[width - 2];
}

void OrcPreWeightRowFill_SSE2(uint16_t strength, uint16_t* weights, int width) {
  const __m128i strengths = _mm_set1_epi16(static_cast<int16_t>(strength));
  for (int x = 0; x + kGroup <= width; x += kGroup) Store(weights + x, strengths);
}

}  // namespace orcane
