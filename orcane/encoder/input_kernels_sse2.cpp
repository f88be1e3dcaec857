/*
 * SSE2 versions of the row kernels: each step handles 16 luma columns or 16 chroma pairs, and the
 * portable kernel takes the remainder, so nothing beyond the given pairs is touched.
 */
#include <emmintrin.h>

#include "orcane/common/arithmetic.h"
#include "orcane/encoder/input_kernels.h"

namespace orcane {
namespace {

__m128i Load(const uint8_t* source) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)); }
void Store(uint8_t* destination, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), value); }

void UnpackRowPair(Block<uint8_t> luma, uint8_t* chroma, Block<const uint8_t> packed, int pairs) {
  const __m128i lowBytes = _mm_set1_epi16(0xff);
  int x = 0;
  for (; x + 16 <= 2 * pairs; x += 16) {
    __m128i rowChroma[2];
    for (int y = 0; y < 2; ++y) {
      const __m128i left = Load(&packed(2 * x, y));
      const __m128i right = Load(&packed(2 * x + 16, y));
      // In a little-endian 16-bit lane the luma is the high byte and the chroma the low one. After
      // the shift or the mask no value exceeds 255, so packing never saturates.
      Store(&luma(x, y), _mm_packus_epi16(_mm_srli_epi16(left, 8), _mm_srli_epi16(right, 8)));
      rowChroma[y] = _mm_packus_epi16(_mm_and_si128(left, lowBytes), _mm_and_si128(right, lowBytes));
    }
    // Rounds halves up, as the portable kernel does.
    Store(chroma + x, _mm_avg_epu8(rowChroma[0], rowChroma[1]));
  }
  // With 11 pairs, x stops at 16 and 3 pairs remain.
  kOrcInputKernels_C.unpackRowPair(luma.At(x, 0), chroma + x, packed.At(2 * x, 0), pairs - x / 2);
}

void InterleaveChroma(uint8_t* chroma, const uint8_t* cb, const uint8_t* cr, int pairs) {
  int x = 0;
  for (; x + 16 <= pairs; x += 16) {
    const __m128i blue = Load(cb + x);
    const __m128i red = Load(cr + x);
    Store(chroma + 2 * x, _mm_unpacklo_epi8(blue, red));
    Store(chroma + 2 * x + 16, _mm_unpackhi_epi8(blue, red));
  }
  kOrcInputKernels_C.interleaveChroma(chroma + 2 * x, cb + x, cr + x, pairs - x);
}

}  // namespace

const OrcInputKernels kOrcInputKernels_SSE2 = {UnpackRowPair, InterleaveChroma};

}  // namespace orcane
