/*
 * Vector forms of the two scaler kernels, with the same results as the C ones. They take eight
 * samples or four pixels at a time and hand the remainder to the C kernel, so that no store passes
 * the end of a row.
 */
#include <emmintrin.h>

#include <bit>

#include "pixeltransfer/kernels/bilinear.h"

namespace kestrix {
namespace {

// The weighted sum is at most 255 * 256, which fits unsigned 16-bit lanes.
void BlendRows(const uint8_t* upper, const uint8_t* lower, int lowerWeight, int16_t* blended, int count) {
  constexpr int kShift = ScalerKernels::kRowWeightBits - ScalerKernels::kBlendedFractionBits;
  const __m128i lowerWeights = _mm_set1_epi16(static_cast<int16_t>(lowerWeight));
  const __m128i upperWeights = _mm_sub_epi16(_mm_set1_epi16(1 << ScalerKernels::kRowWeightBits), lowerWeights);
  const auto weigh = [](const uint8_t* samples, __m128i weights) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples));
    return _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), weights);
  };

  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i sum = _mm_add_epi16(weigh(upper + i, upperWeights), weigh(lower + i, lowerWeights));
    // The shift has to be logical: a sum above 32767 has its top bit set, and an arithmetic shift
    // would make it negative.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blended + i), _mm_srli_epi16(sum, kShift));
  }
  kScalerKernels_C.blendRows(upper + i, lower + i, lowerWeight, blended + i, count - i);
}

void Resample32(const int16_t* blended, const ScalerTap* taps, uint8_t* out, int width) {
  constexpr int kShift = ScalerKernels::kResampleShift;
  const auto pixel = [&](int x) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + 4 * taps[x].first));
    // Puts each channel of the first pixel beside the same channel of the second, so that the
    // multiply-add yields one weighted 32-bit sum per channel.
    const __m128i pairs = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
    const __m128i sum = _mm_madd_epi16(pairs, _mm_set1_epi32(std::bit_cast<int32_t>(taps[x].weights)));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kShift - 1))), kShift);
  };

  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i four =
        _mm_packus_epi16(_mm_packs_epi32(pixel(x), pixel(x + 1)), _mm_packs_epi32(pixel(x + 2), pixel(x + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), four);
  }
  // The taps index from the start of the blended row, so only the taps and the output move on by
  // x.
  kScalerKernels_C.resample32(blended, taps + x, out + 4 * x, width - x);
}

}  // namespace

const ScalerKernels kScalerKernels_SSE2 = {BlendRows, Resample32};

}  // namespace kestrix
