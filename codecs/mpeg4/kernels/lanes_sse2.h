// Eight signed 16-bit lanes with wrapping arithmetic, so that the SSE2 kernels read like their formulas.

#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

namespace kestrix::mpeg4::sse2 {

// Reads eight bytes and clears the upper half. None of these four helpers needs an aligned
// address.
inline __m128i Load8(const void* bytes) { return _mm_loadl_epi64(static_cast<const __m128i*>(bytes)); }
inline __m128i Load16(const void* bytes) { return _mm_loadu_si128(static_cast<const __m128i*>(bytes)); }
inline void Store8(void* bytes, __m128i value) { _mm_storel_epi64(static_cast<__m128i*>(bytes), value); }
inline void Store16(void* bytes, __m128i value) { _mm_storeu_si128(static_cast<__m128i*>(bytes), value); }

// The implicit conversions let intrinsics, plain integers and lanes mix in one expression. A
// default-constructed value is uninitialised.
struct Lanes {
  Lanes() = default;
  Lanes(__m128i value) : bits(value) {}
  // Keeps the low 16 bits, so 64276 becomes -1260. The factors of LaneArithmetic::Times rely on
  // this wrapping.
  Lanes(int value) : bits(_mm_set1_epi16(static_cast<int16_t>(value))) {}

  __m128i bits;
};

inline Lanes operator+(Lanes a, Lanes b) { return _mm_add_epi16(a.bits, b.bits); }
inline Lanes operator-(Lanes a, Lanes b) { return _mm_sub_epi16(a.bits, b.bits); }
inline Lanes operator*(Lanes a, Lanes b) { return _mm_mullo_epi16(a.bits, b.bits); }
inline Lanes operator<<(Lanes a, int count) { return _mm_slli_epi16(a.bits, count); }
// The shift keeps the sign and rounds down, so -1 >> 4 is still -1.
inline Lanes operator>>(Lanes a, int count) { return _mm_srai_epi16(a.bits, count); }
inline Lanes operator&(Lanes a, Lanes b) { return _mm_and_si128(a.bits, b.bits); }
inline Lanes operator^(Lanes a, Lanes b) { return _mm_xor_si128(a.bits, b.bits); }
inline Lanes Min(Lanes a, Lanes b) { return _mm_min_epi16(a.bits, b.bits); }
inline Lanes Max(Lanes a, Lanes b) { return _mm_max_epi16(a.bits, b.bits); }
// -32768 has no positive counterpart in a lane and stays as it is.
inline Lanes Abs(Lanes a) { return Max(a, 0 - a); }

// A condition is -1 in the lanes where it holds, else 0.
inline Lanes operator<(Lanes a, Lanes b) { return _mm_cmplt_epi16(a.bits, b.bits); }
inline bool Any(Lanes condition) { return _mm_movemask_epi8(condition.bits) != 0; }
// Picks bit by bit, so a condition must be -1 or 0 throughout a lane; other values would mix a and
// b.
inline Lanes Select(Lanes condition, Lanes a, Lanes b) { return b ^ ((a ^ b) & condition); }

inline Lanes WidenLow(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
inline Lanes WidenHigh(__m128i bytes) { return _mm_unpackhi_epi8(bytes, _mm_setzero_si128()); }

// Eight samples; storing saturates them to 0..255.
inline Lanes LoadSamples(const uint8_t* samples) { return WidenLow(Load8(samples)); }
inline void StoreSamples(uint8_t* samples, Lanes values) {
  Store8(samples, _mm_packus_epi16(values.bits, values.bits));
}

// Three perfect shuffles of the 64 values exchange their row and column numbers.
[[gnu::always_inline]] inline void Transpose(std::array<Lanes, 8>& rows) {
  // Number the values row * 8 + lane, in six bits. A pass rotates that number left by one bit, so
  // three passes swap its halves: row 4, lane 1 goes from 33 to 3, 6 and then 12, which is row 1,
  // lane 4.
  for (int pass = 0; pass < 3; ++pass) {
    // Needed because a pass overwrites rows that it has yet to read.
    const std::array<Lanes, 8> in = rows;
    for (int i = 0; i < 4; ++i) {
      rows[2 * i] = _mm_unpacklo_epi16(in[i].bits, in[i + 4].bits);
      rows[2 * i + 1] = _mm_unpackhi_epi16(in[i].bits, in[i + 4].bits);
    }
  }
}

}  // namespace kestrix::mpeg4::sse2
