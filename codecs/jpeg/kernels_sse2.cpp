/*
 * Turns coefficient blocks into samples and rows of samples into 32-bit pixels, eight 16-bit lanes
 * at a time. Transform runs the shared InverseDct8 on Lanes, whose arithmetic wraps, so
 * FitsSixteenBits first diverts blocks with large coefficients to the portable kernel. For colour,
 * a terms kernel computes what chroma adds to red, green and blue, and WriteRgb then adds luma and
 * packs the bytes. The functions keep no state and are reached through the table at the end.
 */
#include <emmintrin.h>

#include "codecs/jpeg/kernels.h"

namespace kestrix::jpeg {
namespace {

__m128i Load(const int16_t* values) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values)); }
void Store(void* place, __m128i values) { _mm_storeu_si128(static_cast<__m128i*>(place), values); }
__m128i Splat(int value) { return _mm_set1_epi16(static_cast<int16_t>(value)); }
// The saturating subtraction turns -32768 into 32767, where a plain negation would leave it
// negative.
__m128i Magnitude(__m128i x) { return _mm_max_epi16(x, _mm_subs_epi16(_mm_setzero_si128(), x)); }

struct Lanes {
  __m128i v;

  Lanes operator+(const Lanes& other) const { return {_mm_add_epi16(v, other.v)}; }
  Lanes operator-(const Lanes& other) const { return {_mm_sub_epi16(v, other.v)}; }
};

// Twice the product's high half, plus its top two low bits rounded to one.
Lanes MultiplyRounded(const Lanes& x, int factor) {
  const __m128i high = _mm_mulhi_epi16(x.v, Splat(factor)), low = _mm_mullo_epi16(x.v, Splat(factor));
  // The top two bits t of `low` round as (t + 1) >> 1, which is what averaging with zero computes.
  // For x = 100 and factor 23170 the product is 2317000: high is 35, low is 23240, t is 1, and the
  // result is 2 * 35 + 1 = 71.
  return {_mm_add_epi16(_mm_add_epi16(high, high), _mm_avg_epu16(_mm_srli_epi16(low, 14), _mm_setzero_si128()))};
}

// Interleaving the two halves three times transposes eight rows.
void Transpose(Lanes (&rows)[8]) {
#pragma GCC unroll 3
  for (int round = 0; round < 3; ++round) {
    // A round moves the value numbered 8 * row + column to the number with its six bits rotated
    // left by one, so three rounds swap row and column. Row 1, column 2 goes from 10 to 20, 40 and
    // 17, which is row 2, column 1.
    Lanes mixed[8];
    for (int i = 0; i < 4; ++i) {
      mixed[2 * i].v = _mm_unpacklo_epi16(rows[i].v, rows[i + 4].v);
      mixed[2 * i + 1].v = _mm_unpackhi_epi16(rows[i].v, rows[i + 4].v);
    }
    for (int i = 0; i < 8; ++i) rows[i] = mixed[i];
  }
}

// No value on the way exceeds twice the sum of the coefficients' magnitudes, so below this sum 16 bits are enough.
bool FitsSixteenBits(const Lanes (&coefficients)[8]) {
  constexpr int kLargestSum = 16000;
  __m128i sum = _mm_setzero_si128();
  // These sums saturate because one that wrapped could pass for a small one.
  for (const Lanes& column : coefficients) sum = _mm_adds_epu16(sum, Magnitude(column.v));
  sum = _mm_adds_epu16(sum, _mm_srli_si128(sum, 8));
  sum = _mm_adds_epu16(sum, _mm_srli_si128(sum, 4));
  return _mm_extract_epi16(sum, 0) + _mm_extract_epi16(sum, 1) <= kLargestSum;
}

void Transform(const CoefficientBlock& block, Sample* samples, ptrdiff_t stride) {
  Lanes lanes[8];
  // Lane set i holds column i of the coefficients, so the first pass works along the rows of the
  // block. The transposition lines up the second pass, which leaves finished sample rows.
  for (int i = 0; i < 8; ++i) lanes[i].v = Load(block.values + 8 * i);
  if (!FitsSixteenBits(lanes)) return kKernels_C.transform(block, samples, stride);
  InverseDct8(lanes, MultiplyRounded);
  Transpose(lanes);
  InverseDct8(lanes, MultiplyRounded);
  for (int y = 0; y < 8; ++y) Store(samples + y * stride, lanes[y].v);
}

__m128i LoadLimited(const Sample* chroma) {
  return _mm_max_epi16(_mm_min_epi16(Load(chroma), Splat(kChromaLimit)), Splat(-kChromaLimit));
}

void ExactTerms(const Sample* cbRow, const Sample* crRow, ChromaTerms terms, int width) {
  const auto weigh = [](__m128i x, int weight) {
    // The weights for red and blue exceed 32767, so x is added once and the excess over 32768 is
    // multiplied. Cr = 3200 gives 3200 + (6400 * 13173 >> 16) = 4486 for red. LoadLimited keeps
    // the doubled x within 16 bits.
    return _mm_add_epi16(x, _mm_mulhi_epi16(_mm_add_epi16(x, x), Splat(weight - 32768)));
  };
  const __m128i toGreen = _mm_unpacklo_epi16(Splat(-kCbToGreen), Splat(-kCrToGreen));
  for (int x = 0; x < width; x += 8) {
    const __m128i cb = LoadLimited(cbRow + x), cr = LoadLimited(crRow + x);
    Store(terms.red + x, weigh(cr, kCrToRed));
    Store(terms.green + x, _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), toGreen), 15),
                                           _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), toGreen), 15)));
    Store(terms.blue + x, weigh(cb, kCbToBlue));
  }
}

// The high half of (steps << 7) * weight has one bit more than the term, which then rounds it.
__m128i SteppedTerm(__m128i chroma, int weight) {
  const __m128i steps =
      _mm_srai_epi16(_mm_add_epi16(chroma, Splat(1 << (kSampleFractionBits - 1))), kSampleFractionBits);
  // Multiplying the magnitude and restoring the sign afterwards makes opposite chroma give
  // opposite terms. For 100 steps of Cr, red gets 12800 * 45941 >> 16 = 8972, halved to 4486.
  const __m128i doubled = _mm_mulhi_epu16(_mm_slli_epi16(Magnitude(steps), 7), Splat(weight));
  const __m128i sign = _mm_srai_epi16(steps, 15);
  return _mm_sub_epi16(_mm_xor_si128(_mm_avg_epu16(doubled, _mm_setzero_si128()), sign), sign);
}

void SteppedTerms(const Sample* cbRow, const Sample* crRow, ChromaTerms terms, int width) {
  for (int x = 0; x < width; x += 8) {
    const __m128i cb = LoadLimited(cbRow + x), cr = LoadLimited(crRow + x);
    Store(terms.red + x, SteppedTerm(cr, kCrToRed));
    Store(terms.green + x,
          _mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(SteppedTerm(cb, kCbToGreen), SteppedTerm(cr, kCrToGreen))));
    Store(terms.blue + x, SteppedTerm(cb, kCbToBlue));
  }
}

// A sum that saturates is far outside 0..255 either way.
template <int kRed, int kGreen, int kBlue, int kAlpha>
void WriteRgb(const Sample* luma, ChromaTerms terms, uint8_t* pixels, int width) {
  constexpr int kLevelShiftAndHalf = (2 * 128 + 1) << (kSampleFractionBits - 1);
  for (int x = 0; x < width; x += 8) {
    const __m128i shifted = _mm_adds_epi16(Load(luma + x), Splat(kLevelShiftAndHalf));
    const auto level = [&](const Sample* term) {
      return _mm_srai_epi16(_mm_adds_epi16(shifted, Load(term + x)), kSampleFractionBits);
    };
    __m128i bytes[4];
    bytes[kRed] = level(terms.red);
    bytes[kGreen] = level(terms.green);
    bytes[kBlue] = level(terms.blue);
    bytes[kAlpha] = Splat(255);
    // Packing clamps to 0..255. Pairing byte 0 with 2 and 1 with 3 lets two interleavings bring
    // the four bytes of a pixel together in order.
    const __m128i even = _mm_packus_epi16(bytes[0], bytes[2]), odd = _mm_packus_epi16(bytes[1], bytes[3]);
    const __m128i front = _mm_unpacklo_epi8(even, odd), back = _mm_unpackhi_epi8(even, odd);
    Store(pixels + 4 * x, _mm_unpacklo_epi16(front, back));
    Store(pixels + 4 * x + 16, _mm_unpackhi_epi16(front, back));
  }
}

}  // namespace

// The template arguments are byte positions of red, green, blue and alpha within a pixel.
const Kernels kKernels_SSE2 = {Transform, ExactTerms, SteppedTerms, WriteRgb<1, 2, 3, 0>, WriteRgb<2, 1, 0, 3>};

}  // namespace kestrix::jpeg
