// Small conveniences over the SSE2 intrinsics, for the kernels' _sse2 files.

#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "orcane/common/arithmetic.h"

#define ORC_INLINE [[gnu::always_inline]] inline

namespace orcane::sse2 {

// The first 4, 8 or 16 bytes of a register, from or to any address. Loads clear the rest.
template <int kBytes>
ORC_INLINE __m128i Load(const void* source) {
  if constexpr (kBytes == 4) return _mm_cvtsi32_si128(LoadUnaligned<int32_t>(source));
  if constexpr (kBytes == 8) return _mm_loadl_epi64(static_cast<const __m128i*>(source));
  return _mm_loadu_si128(static_cast<const __m128i*>(source));
}

template <int kBytes>
ORC_INLINE void Store(void* destination, __m128i value) {
  if constexpr (kBytes == 4) StoreUnaligned(destination, _mm_cvtsi128_si32(value));
  if constexpr (kBytes == 8) _mm_storel_epi64(static_cast<__m128i*>(destination), value);
  if constexpr (kBytes == 16) _mm_storeu_si128(static_cast<__m128i*>(destination), value);
}

// For a 16-byte aligned address, which lets the load be an operand of the next instruction.
ORC_INLINE __m128i LoadAligned(const void* source) { return _mm_load_si128(static_cast<const __m128i*>(source)); }
ORC_INLINE void StoreAligned(void* destination, __m128i value) {
  _mm_store_si128(static_cast<__m128i*>(destination), value);
}

// Eight signed 16-bit lanes with the operators of an integer, so that one formula serves portable and SSE2 kernels.
// The arithmetic wraps.
struct Words {
  __m128i v;

  ORC_INLINE static Words Splat(int value) { return {_mm_set1_epi16(static_cast<int16_t>(value))}; }

  ORC_INLINE friend Words operator+(Words a, Words b) { return {_mm_add_epi16(a.v, b.v)}; }
  ORC_INLINE friend Words operator-(Words a, Words b) { return {_mm_sub_epi16(a.v, b.v)}; }
  ORC_INLINE friend Words operator*(Words a, Words b) { return {_mm_mullo_epi16(a.v, b.v)}; }
  ORC_INLINE friend Words operator+(Words a, int b) { return a + Splat(b); }
  ORC_INLINE friend Words operator*(Words a, int b) { return a * Splat(b); }
  ORC_INLINE friend Words operator>>(Words a, int bits) { return {_mm_srai_epi16(a.v, bits)}; }
  ORC_INLINE friend Words operator<<(Words a, int bits) { return {_mm_slli_epi16(a.v, bits)}; }
};

ORC_INLINE Words WidenLow(__m128i bytes) { return {_mm_unpacklo_epi8(bytes, _mm_setzero_si128())}; }
ORC_INLINE Words WidenHigh(__m128i bytes) { return {_mm_unpackhi_epi8(bytes, _mm_setzero_si128())}; }

ORC_INLINE Words EvenBytes(__m128i bytes) { return {_mm_and_si128(bytes, _mm_set1_epi16(0xFF))}; }
ORC_INLINE Words OddBytes(__m128i bytes) { return {_mm_srli_epi16(bytes, 8)}; }

ORC_INLINE Words Abs(Words a) { return {_mm_max_epi16(a.v, _mm_sub_epi16(_mm_setzero_si128(), a.v))}; }

// Clips to 0..255.
ORC_INLINE __m128i PackPixels(Words low, Words high) { return _mm_packus_epi16(low.v, high.v); }

// Alternates the `kBits`-wide elements of a and b: the first half of the result replaces a, the second b.
template <int kBits>
ORC_INLINE void Interleave(__m128i& a, __m128i& b) {
  const __m128i first = a;
  if constexpr (kBits == 8) a = _mm_unpacklo_epi8(first, b), b = _mm_unpackhi_epi8(first, b);
  if constexpr (kBits == 16) a = _mm_unpacklo_epi16(first, b), b = _mm_unpackhi_epi16(first, b);
  if constexpr (kBits == 32) a = _mm_unpacklo_epi32(first, b), b = _mm_unpackhi_epi32(first, b);
  if constexpr (kBits == 64) a = _mm_unpacklo_epi64(first, b), b = _mm_unpackhi_epi64(first, b);
}

// Transposes two 4x4 matrices, one in the low halves of the registers and one in the high halves.
ORC_INLINE void Transpose(Words (&m)[4]) {
  __m128i a = m[0].v, b = m[1].v, c = m[2].v, d = m[3].v;
  Interleave<16>(a, b), Interleave<16>(c, d);
  Interleave<32>(a, c), Interleave<32>(b, d);
  Interleave<64>(a, b), Interleave<64>(c, d);
  m[0] = {a}, m[1] = {b}, m[2] = {c}, m[3] = {d};
}

// Transposes one 8x8 matrix.
ORC_INLINE void Transpose(Words (&m)[8]) {
  __m128i a = m[0].v, b = m[1].v, c = m[2].v, d = m[3].v, e = m[4].v, f = m[5].v, g = m[6].v, h = m[7].v;
  Interleave<16>(a, b), Interleave<16>(c, d), Interleave<16>(e, f), Interleave<16>(g, h);
  Interleave<32>(a, c), Interleave<32>(b, d), Interleave<32>(e, g), Interleave<32>(f, h);
  Interleave<64>(a, e), Interleave<64>(c, g), Interleave<64>(b, f), Interleave<64>(d, h);
  m[0] = {a}, m[1] = {e}, m[2] = {c}, m[3] = {g}, m[4] = {b}, m[5] = {f}, m[6] = {d}, m[7] = {h};
}

// (a + b) >> 1 on unsigned bytes; _mm_avg_epu8 rounds up.
ORC_INLINE __m128i AverageDown(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

ORC_INLINE __m128i AbsDifference(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// The bits of `ifSet` where `mask` is 1, those of `ifClear` elsewhere.
ORC_INLINE __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

}  // namespace orcane::sse2
