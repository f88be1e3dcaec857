// Sixteen lines across an edge are filtered at once, one byte lane each. Vertical edges are transposed first.

#include "orcane/common/dsp/deblock_edge.h"
#include "orcane/common/dsp/sse2.h"

namespace orcane {
namespace {

using namespace sse2;

// p[0] and q[0] touch the edge.
struct Lines {
  __m128i p[4], q[4];
};

struct Limits {
  __m128i alpha, beta;
  __m128i tc0;
};

template <bool kLuma>
ORC_INLINE Limits Spread(const OrcEdgeLimits& limits) {
  const __m128i first = _mm_cvtsi32_si128(static_cast<int>(limits.tc0[0]));
  const __m128i pairs = _mm_unpacklo_epi8(first, kLuma ? first : _mm_cvtsi32_si128(static_cast<int>(limits.tc0[1])));
  const auto repeat = [](uint32_t value) {
    return _mm_set1_epi32(static_cast<int>(kLuma ? (value & 0xff) * 0x01010101 : value * 0x00010001));
  };
  return {repeat(limits.alpha), repeat(limits.beta), _mm_unpacklo_epi16(pairs, pairs)};
}

ORC_INLINE __m128i IsZero(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_setzero_si128()); }

// Not zero where |a - b| < limit.
ORC_INLINE __m128i Margin(__m128i a, __m128i b, __m128i limit) { return _mm_subs_epu8(limit, AbsDifference(a, b)); }

// The lanes of `among` where |a - b| < limit.
ORC_INLINE __m128i Within(__m128i a, __m128i b, __m128i limit, __m128i among) {
  return _mm_andnot_si128(IsZero(Margin(a, b, limit)), among);
}

// filterSamplesFlag.
template <bool kStrong>
ORC_INLINE __m128i LinesToFilter(const Lines& s, const Limits& limits) {
  const __m128i sides = _mm_max_epu8(AbsDifference(s.p[1], s.p[0]), AbsDifference(s.q[1], s.q[0]));
  const __m128i margin = _mm_min_epu8(Margin(s.p[0], s.q[0], limits.alpha), _mm_subs_epu8(limits.beta, sides));
  const __m128i all = _mm_set1_epi8(-1);
  return _mm_andnot_si128(IsZero(margin), kStrong ? all : _mm_cmpgt_epi8(limits.tc0, all));
}

// The step (4 * (q0 - p0) + (p1 - q1) + 4) >> 3 is the rounded mean of q0 - p0 and (p1 - q1) >> 2, which are taken
// with biases of 128 and 64. Where q0 - p0 saturates, a line that passed the thresholds is far beyond any tc.
ORC_INLINE void FilterNearestSamples(Lines& s, __m128i tc) {
  const __m128i sign = _mm_set1_epi8(-128), bias = _mm_set1_epi8(96);
  const __m128i near = _mm_xor_si128(_mm_subs_epi8(_mm_xor_si128(s.q[0], sign), _mm_xor_si128(s.p[0], sign)), sign);
  const __m128i halfOfFar = _mm_avg_epu8(s.p[1], _mm_xor_si128(s.q[1], _mm_set1_epi8(-1)));
  const __m128i step = _mm_avg_epu8(near, _mm_and_si128(_mm_srli_epi16(halfOfFar, 1), _mm_set1_epi8(0x7f)));
  const __m128i up = _mm_min_epu8(_mm_subs_epu8(step, bias), tc), down = _mm_min_epu8(_mm_subs_epu8(bias, step), tc);
  s.p[0] = _mm_subs_epu8(_mm_adds_epu8(s.p[0], up), down);
  s.q[0] = _mm_subs_epu8(_mm_adds_epu8(s.q[0], down), up);
}

ORC_INLINE __m128i SecondLumaSample(const __m128i (&p)[4], __m128i middle, __m128i tc0) {
  const __m128i target = AverageDown(p[2], middle);
  return _mm_min_epu8(_mm_max_epu8(target, _mm_subs_epu8(p[1], tc0)), _mm_adds_epu8(p[1], tc0));
}

// (2 * p1 + p0 + q1 + 2) >> 2.
ORC_INLINE __m128i Softened(const __m128i (&p)[4], const __m128i (&q)[4]) {
  return _mm_avg_epu8(AverageDown(p[0], q[1]), p[1]);
}

// The bS 4 filter for the lanes `smooth` of side p; `out` already holds the values of the other lanes.
ORC_INLINE void FilterSideStrongly(const __m128i (&p)[4], const __m128i (&q)[4], __m128i smooth, __m128i (&out)[4]) {
  Words filtered[3][2];
  for (int half = 0; half < 2; ++half) {
    const auto words = [half](__m128i bytes) { return half == 0 ? WidenLow(bytes) : WidenHigh(bytes); };
    const Words inner = words(p[1]) + words(p[0]) + words(q[0]) + 2, four = inner + words(p[2]);
    filtered[0][half] = (four + inner + words(q[1])) >> 3;
    filtered[1][half] = four >> 2;
    filtered[2][half] = (((words(p[3]) + words(p[2]) + 1) << 1) + four) >> 3;
  }
  for (int i = 0; i < 3; ++i) out[i] = Select(smooth, PackPixels(filtered[i][0], filtered[i][1]), out[i]);
}

template <bool kLuma, bool kStrong>
ORC_INLINE void Filter(Lines& s, const OrcEdgeLimits& packed) {
  const Limits limits = Spread<kLuma>(packed);
  const __m128i filtered = LinesToFilter<kStrong>(s, limits);
  const Lines in = s;
  if constexpr (kStrong) {
    s.p[0] = Select(filtered, Softened(in.p, in.q), in.p[0]);
    s.q[0] = Select(filtered, Softened(in.q, in.p), in.q[0]);
    if constexpr (kLuma) {
      const __m128i smallStep = _mm_set1_epi8(static_cast<char>(((packed.alpha & 0xff) >> 2) + 2));
      const __m128i flat = Within(in.p[0], in.q[0], smallStep, filtered);
      FilterSideStrongly(in.p, in.q, Within(in.p[2], in.p[0], limits.beta, flat), s.p);
      FilterSideStrongly(in.q, in.p, Within(in.q[2], in.q[0], limits.beta, flat), s.q);
    }
  } else if constexpr (kLuma) {
    const __m128i tc0 = _mm_and_si128(limits.tc0, filtered), middle = _mm_avg_epu8(in.p[0], in.q[0]);
    const __m128i smoothP = Within(in.p[2], in.p[0], limits.beta, filtered);
    const __m128i smoothQ = Within(in.q[2], in.q[0], limits.beta, filtered);
    FilterNearestSamples(s, _mm_sub_epi8(_mm_sub_epi8(tc0, smoothP), smoothQ));
    s.p[1] = SecondLumaSample(in.p, middle, _mm_and_si128(tc0, smoothP));
    s.q[1] = SecondLumaSample(in.q, middle, _mm_and_si128(tc0, smoothQ));
  } else {
    FilterNearestSamples(s, _mm_and_si128(_mm_sub_epi8(limits.tc0, filtered), filtered));
  }
}

template <bool kLuma, bool kStrong>
void HorizontalEdge(Block<uint8_t> edge, const OrcEdgeLimits& limits) {
  constexpr int kWritten = kLuma ? 2 + kStrong : 1;
  Lines s = {};
  for (int i = 0; i <= kWritten; ++i) s.p[i] = Load<16>(edge.Row(-1 - i)), s.q[i] = Load<16>(edge.Row(i));
  Filter<kLuma, kStrong>(s, limits);
  for (int i = 0; i < kWritten; ++i) Store<16>(edge.Row(-1 - i), s.p[i]), Store<16>(edge.Row(i), s.q[i]);
}

// Stores the pieces of a register, `kBytes` each, to successive rows.
template <int kBytes>
ORC_INLINE void Scatter(Block<uint8_t> to, __m128i pieces) {
  Store<kBytes>(to.Row(0), pieces);
  if constexpr (kBytes == 8) {
    Store<8>(to.Row(1), _mm_unpackhi_epi64(pieces, pieces));
  } else {
    Store<4>(to.Row(1), _mm_shuffle_epi32(pieces, 1));
    Store<4>(to.Row(2), _mm_shuffle_epi32(pieces, 2));
    Store<4>(to.Row(3), _mm_shuffle_epi32(pieces, 3));
  }
}

// Turns four columns of sixteen bytes into four registers of four rows each.
ORC_INLINE void ColumnsToRows(__m128i a, __m128i b, __m128i c, __m128i d, __m128i (&rows)[4]) {
  Interleave<8>(a, b), Interleave<8>(c, d);
  Interleave<16>(a, c), Interleave<16>(b, d);
  rows[0] = a, rows[1] = c, rows[2] = b, rows[3] = d;
}

template <bool kStrong>
void VerticalLumaEdge(Block<uint8_t> edge, const OrcEdgeLimits& limits) {
  // With two rows interleaved in each register, what remains is a transpose of words.
  Words m[8];
  for (int i = 0; i < 8; ++i) m[i] = {_mm_unpacklo_epi8(Load<8>(&edge(-4, 2 * i)), Load<8>(&edge(-4, 2 * i + 1)))};
  Transpose(m);
  Lines s = {{m[3].v, m[2].v, m[1].v, m[0].v}, {m[4].v, m[5].v, m[6].v, m[7].v}};
  Filter<true, kStrong>(s, limits);

  __m128i left[4], right[4];
  if constexpr (kStrong) {
    ColumnsToRows(s.p[3], s.p[2], s.p[1], s.p[0], left);
    ColumnsToRows(s.q[0], s.q[1], s.q[2], s.q[3], right);
    for (int i = 0; i < 4; ++i) {
      Interleave<32>(left[i], right[i]);
      Scatter<8>(edge.At(-4, 4 * i), left[i]);
      Scatter<8>(edge.At(-4, 4 * i + 2), right[i]);
    }
  } else {
    ColumnsToRows(s.p[1], s.p[0], s.q[0], s.q[1], left);
    for (int i = 0; i < 4; ++i) Scatter<4>(edge.At(-2, 4 * i), left[i]);
  }
}

// A CbCr pair moves as one word.
template <bool kStrong>
void VerticalChromaEdge(Block<uint8_t> edge, const OrcEdgeLimits& limits) {
  __m128i m[4];
  for (int i = 0; i < 4; ++i) m[i] = _mm_unpacklo_epi16(Load<8>(&edge(-4, 2 * i)), Load<8>(&edge(-4, 2 * i + 1)));
  Interleave<32>(m[0], m[1]), Interleave<32>(m[2], m[3]);
  Interleave<64>(m[0], m[2]), Interleave<64>(m[1], m[3]);
  Lines s = {{m[2], m[0]}, {m[1], m[3]}};
  Filter<false, kStrong>(s, limits);
  Interleave<16>(s.p[0], s.q[0]);
  Scatter<4>(edge.At(-2, 0), s.p[0]);
  Scatter<4>(edge.At(-2, 4), s.q[0]);
}

}  // namespace

constinit const OrcDeblockKernels kOrcDeblockKernelsSse2 = {
    {{VerticalLumaEdge<false>, VerticalLumaEdge<true>}, {HorizontalEdge<true, false>, HorizontalEdge<true, true>}},
    {{VerticalChromaEdge<false>, VerticalChromaEdge<true>},
     {HorizontalEdge<false, false>, HorizontalEdge<false, true>}}};

}  // namespace orcane
