/*
 * SSE2 kernels that give the same bytes and the same returned sums as the portable ones, 16
 * columns at a time. Each step loads both luma rows and the chroma row, adds them to the running
 * sum, treats them with 48 bytes of noise and stores them. The width must be a multiple of 16,
 * because a shorter last step would still write a full one.
 */
#include "orcane/common/dsp/sse2.h"
#include "orcane/decoder/output/row_writers.h"

namespace orcane {
namespace {

using sse2::Load;
using sse2::Store;

ORC_INLINE __m128i LoadLuma(const uint8_t* source, const uint8_t* table) {
  if (!table) return Load<16>(source);
  uint8_t mapped[16];
  // SSE2 has no byte lookup, so the table is applied one sample at a time.
  for (int x = 0; x < 16; ++x) mapped[x] = table[source[x]];
  return Load<16>(mapped);
}

// The sum stays below 225 * 255 + 2 * 255, so unsigned 16-bit lanes are enough.
ORC_INLINE __m128i ScaleToRange(__m128i samples, __m128i noise, int scale) {
  // Products reach 57375, beyond the signed range, but the low 16 bits are the same for signed and
  // unsigned factors.
  const __m128i product = _mm_mullo_epi16(samples, _mm_set1_epi16(static_cast<int16_t>(scale)));
  const __m128i sum = _mm_add_epi16(product, _mm_add_epi16(noise, noise));
  // Saturation stands in for the portable max with 0: a sum of 10 less 256 gives 0. The shift must
  // be logical, since bit 15 can be set.
  return _mm_srli_epi16(_mm_subs_epu16(sum, _mm_set1_epi16(256)), 8);
}

template <OrcSampleTreatment Treatment>
ORC_INLINE __m128i Treat(__m128i samples, const uint8_t* table, OrcRangeMapping range) {
  if constexpr (Treatment == kConvertRange) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i noise = Load<16>(table);
    const __m128i low = ScaleToRange(_mm_unpacklo_epi8(samples, zero), _mm_unpacklo_epi8(noise, zero), range.scale);
    const __m128i high = ScaleToRange(_mm_unpackhi_epi8(samples, zero), _mm_unpackhi_epi8(noise, zero), range.scale);
    // The scaled values are at most 225, so adding 16 gives at most 241 and cannot wrap before the
    // ceiling is applied.
    const __m128i raised = _mm_add_epi8(_mm_packus_epi16(low, high), _mm_set1_epi8(kVideoRangeFloor));
    return _mm_min_epu8(raised, _mm_set1_epi8(static_cast<char>(range.ceiling)));
  } else if constexpr (Treatment == kDitherSamples) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i codes = Load<16>(table);
    // The low bit of code 1 adds 1. Codes less 1, saturated, are 0, 0 and 1, so code 2 alone
    // subtracts. Saturation keeps 255 and 0 from wrapping.
    return _mm_subs_epu8(_mm_adds_epu8(samples, _mm_and_si128(codes, one)), _mm_subs_epu8(codes, one));
  } else {
    return samples;
  }
}

ORC_INLINE void StorePacked(uint8_t* destination, __m128i luma, __m128i chroma) {
  // Chroma goes first in each pair of bytes, which gives Cb Y Cr Y.
  Store<16>(destination, _mm_unpacklo_epi8(chroma, luma));
  Store<16>(destination + 16, _mm_unpackhi_epi8(chroma, luma));
}

ORC_INLINE uint32_t SumOfWords(__m128i words) {
  // Folds eight lanes to four, two and one. Bits above the lowest 16 of the result are left over
  // from other lanes, so the caller has to mask it.
  __m128i sum = _mm_add_epi16(words, _mm_srli_si128(words, 8));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 4));
  return _mm_cvtsi128_si32(_mm_add_epi16(sum, _mm_srli_si128(sum, 2)));
}

template <OrcOutputLayout Layout, OrcSampleTreatment Treatment>
uint32_t WriteRowPair(const OrcRowPair& pair) {
  const OrcRowPair rows = pair;  // a copy that the stores cannot alias
  uint32_t position = rows.position;
  __m128i sum = _mm_setzero_si128();
  for (int x = 0; x < rows.width; x += 16, position = (position + kDitherStep) & kDitherPositionMask) {
    __m128i upper = LoadLuma(rows.source[0] + x, rows.lumaTable);
    __m128i lower = LoadLuma(rows.source[1] + x, rows.lumaTable);
    __m128i chroma = Load<16>(rows.source[2] + x);
    // Must come before the treatment, as the sum is of untreated samples. Lanes may wrap at 65536,
    // a multiple of 4096, without changing the 12 bits that are kept.
    sum = _mm_add_epi16(_mm_add_epi16(sum, chroma), _mm_add_epi16(upper, lower));

    upper = Treat<Treatment>(upper, rows.noise + position, kLumaRange);
    lower = Treat<Treatment>(lower, rows.noise + position + 16, kLumaRange);
    chroma = Treat<Treatment>(chroma, rows.noise + position + 32, kChromaRange);
    if constexpr (Layout == kBiplanarLayout) {
      Store<16>(rows.destination[0] + x, upper);
      Store<16>(rows.destination[1] + x, lower);
      Store<16>(rows.destination[2] + x, chroma);
    } else {
      StorePacked(rows.destination[0] + 2 * x, upper, chroma);
      StorePacked(rows.destination[1] + 2 * x, lower, chroma);
    }
  }
  return Treatment == kCopySamples ? 0 : SumOfWords(sum) & kDitherPositionMask;
}

}  // namespace

const OrcRowWriters kRowWritersSse2 = {{
    {WriteRowPair<kBiplanarLayout, kCopySamples>, WriteRowPair<kBiplanarLayout, kConvertRange>,
     WriteRowPair<kBiplanarLayout, kDitherSamples>},
    {WriteRowPair<kPackedLayout, kCopySamples>, WriteRowPair<kPackedLayout, kConvertRange>,
     WriteRowPair<kPackedLayout, kDitherSamples>},
}};

}  // namespace orcane
