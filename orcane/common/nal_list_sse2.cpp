/*
 * Finds the next start-code-like pattern by testing 16 candidate positions at once, leaving the
 * last few bytes to the caller.
 */
#include "orcane/common/nal_list_sse2.h"

#include <bit>

#include "orcane/common/dsp/sse2.h"

namespace orcane {

size_t OrcNalSkipAheadSse2(std::span<const uint8_t> bytes, uint8_t last, size_t at) {
  using sse2::Load;
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(last));
  for (; at + 16 <= bytes.size(); at += 16) {
    const __m128i before = _mm_or_si128(Load<16>(&bytes[at - 2]), Load<16>(&bytes[at - 1]));
    // A byte ends up zero only where both bytes before it are zero and it equals `last` itself.
    const __m128i mismatch = _mm_or_si128(before, _mm_xor_si128(Load<16>(&bytes[at]), wanted));
    const unsigned matches = _mm_movemask_epi8(_mm_cmpeq_epi8(mismatch, _mm_setzero_si128()));
    if (matches != 0) return at + std::countr_zero(matches);
  }
  return at;
}

}  // namespace orcane
