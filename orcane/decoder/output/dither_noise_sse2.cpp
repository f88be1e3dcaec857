/*
 * Adds noise to a macroblock's luma sixteen pixels at a time, matching the scalar adders. Noise
 * and luma are widened to words and added, and packing with unsigned saturation does the clipping.
 */
#include "orcane/common/dsp/sse2.h"
#include "orcane/decoder/output/dither_noise.h"

namespace orcane {
namespace {

using sse2::Load;
using sse2::Store;
using sse2::Words;

template <OrcOutputLayout Layout>
void AddNoise(Block<uint8_t> pixels, Block<const int8_t> noise) {
  for (int y = 0; y < kMbSize; ++y) {
    uint8_t* row = pixels.Row(y);
    const __m128i values = Load<16>(noise.Row(y));
    // Doubling a byte puts its sign at the top of the word; the shift by 12 then drops the copy
    // and the fraction. So -3 becomes 0xfdfd, then -1.
    const Words left = Words{_mm_unpacklo_epi8(values, values)} >> (8 + kNoiseShift);
    const Words right = Words{_mm_unpackhi_epi8(values, values)} >> (8 + kNoiseShift);
    if constexpr (Layout == kBiplanarLayout) {
      const __m128i luma = Load<16>(row);
      Store<16>(row, _mm_packus_epi16((sse2::WidenLow(luma) + left).v, (sse2::WidenHigh(luma) + right).v));
    } else {
      const __m128i first = Load<16>(row), second = Load<16>(row + 16);
      const __m128i luma = _mm_packus_epi16((sse2::OddBytes(first) + left).v, (sse2::OddBytes(second) + right).v);
      // Chroma is set aside unchanged and interleaved again below, back into the even bytes.
      const __m128i chroma = _mm_packus_epi16(sse2::EvenBytes(first).v, sse2::EvenBytes(second).v);
      Store<16>(row, _mm_unpacklo_epi8(chroma, luma));
      Store<16>(row + 16, _mm_unpackhi_epi8(chroma, luma));
    }
  }
}

}  // namespace

const OrcNoiseAdders kNoiseAddersSse2 = {AddNoise<kBiplanarLayout>, AddNoise<kPackedLayout>};

}  // namespace orcane
