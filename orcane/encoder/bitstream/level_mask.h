// Where a block's levels are. The residual writers walk this mask instead of the zeros between them.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <type_traits>

namespace orcane {

template <int Count>
using OrcLevelMaskOf = std::conditional_t<(Count > 32), uint64_t, uint32_t>;

// Bit i is set when levels[i] is not zero. Reads exactly `Count` levels: 4, 15, 16 or 64.
template <int Count>
inline OrcLevelMaskOf<Count> OrcLevelMask(const int16_t* levels) {
  const auto at = [levels](int index) { return reinterpret_cast<const __m128i*>(levels + index); };
  if constexpr (Count == 64) {
    const auto half = [](const int16_t* of) { return OrcLevelMask<16>(of) | OrcLevelMask<16>(of + 16) << 16; };
    return half(levels) | uint64_t{half(levels + 32)} << 32;
  } else {
    const __m128i first = Count == 4 ? _mm_loadl_epi64(at(0)) : _mm_loadu_si128(at(0));
    __m128i second = _mm_setzero_si128();
    if constexpr (Count > 8) second = _mm_srli_si128(_mm_loadu_si128(at(Count - 8)), 2 * (16 - Count));
    const __m128i isZero = _mm_cmpeq_epi8(_mm_packs_epi16(first, second), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(isZero)) ^ 0xFFFF;
  }
}

// Takes the last level's position out of a mask that is not empty.
template <class Mask>
inline int OrcTakeLastLevel(Mask& mask) {
  const int position = static_cast<int>(std::bit_width(mask | 1)) - 1;
  mask ^= Mask{1} << position;
  return position;
}

}  // namespace orcane
