// Every row of a directional prediction is a slice of one line of filtered edge samples. The kernels compute that
// line sixteen samples at a time and copy the rows out of it.

#include "orcane/common/dsp/intra_prediction.h"
#include "orcane/common/dsp/intra_shared.h"
#include "orcane/common/dsp/sse2.h"

namespace orcane {
namespace {

using namespace intra;
using namespace sse2;

// Multiplying a byte by this copies it into all eight bytes.
constexpr uint64_t kEveryByte = 0x0101010101010101;

// (a + 2b + c + 2) >> 2.
ORC_INLINE __m128i Smooth(__m128i a, __m128i b, __m128i c) { return _mm_avg_epu8(AverageDown(a, c), b); }

// The sixteen bytes from `kOffset` on of the 32 in `low` and `high`.
template <int kOffset>
ORC_INLINE __m128i Slide(__m128i low, __m128i high) {
  // With offset 0 the second shift is by 16 bytes and yields zero, leaving just `low`.
  return _mm_or_si128(_mm_srli_si128(low, kOffset), _mm_slli_si128(high, 16 - kOffset));
}

ORC_INLINE __m128i Join(uint64_t low, uint64_t high) {
  return _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
}

// The edge from `kFrom` samples after the corner. It is loaded as it was stored, which keeps store forwarding working.
template <int kFrom>
ORC_INLINE __m128i Samples(const OrcIntraEdge& edge) {
  // Must stay within 0..31, since two whole 16-byte blocks of the 48-byte edge are loaded. For
  // kFrom = -7 it is 8, so the result takes the upper half of the first block and the lower half
  // of the second.
  constexpr int kIndex = OrcIntraEdge::kCorner + kFrom;
  return Slide<kIndex % 16>(Load<16>(&edge.samples[kIndex & ~15]), Load<16>(&edge.samples[(kIndex & ~15) + 16]));
}

// Byte i is the 1-2-1 filter centred on sample kFrom + i, the counterpart of `around` in the
// portable code.
template <int kFrom>
ORC_INLINE __m128i Around(const OrcIntraEdge& edge) {
  return Smooth(Samples<kFrom - 1>(edge), Samples<kFrom>(edge), Samples<kFrom + 1>(edge));
}

// Byte i is the rounded mean of samples kFrom + i and kFrom + i + 1.
template <int kFrom>
ORC_INLINE __m128i Between(const OrcIntraEdge& edge) {
  return _mm_avg_epu8(Samples<kFrom>(edge), Samples<kFrom + 1>(edge));
}

// Bytes 0 to 14 of the edge.
template <int N>
ORC_INLINE __m128i LoadLeft(Block<const uint8_t> at, unsigned avail) {
  // The shift clears byte 15, where the callers OR in the corner.
  if (!(avail & kOrcAvailLeft)) return _mm_srli_si128(_mm_set1_epi8(static_cast<char>(kMissingSample)), 1);
  const uint64_t last = at(-1, N - 1) * kEveryByte;
  uint64_t near = 0;
  // Sample y = 0 lands in byte 14, next to the corner, and later ones in descending bytes.
  for (int y = 0; y < N - 1; ++y) near |= uint64_t{at(-1, y)} << (48 - 8 * y);
  // For N = 8 the low half is all copies of the last sample. For N = 4 only three samples are in
  // `near`, so bytes 8 to 11 need copies as well.
  return Join(last, N == 8 ? near : near | last >> 32);
}

ORC_INLINE int LoadCorner(Block<const uint8_t> at, unsigned avail) {
  return avail & kOrcAvailTopLeft ? at(-1, -1) : kMissingSample;
}

// The 2N samples above the block.
template <int N>
ORC_INLINE __m128i LoadTop(Block<const uint8_t> at, unsigned avail) {
  const __m128i top = avail & kOrcAvailTop ? Load<N>(at.Row(-1)) : _mm_set1_epi8(static_cast<char>(kMissingSample));
  const __m128i doubled = _mm_unpacklo_epi8(top, top);
  // Brings the last top sample, doubled, into word 3 and spreads it over eight bytes, to stand in
  // for a missing upper right.
  const __m128i last = _mm_shufflelo_epi16(N == 8 ? _mm_srli_si128(doubled, 8) : doubled, 0xff);
  const __m128i right = avail & kOrcAvailTopRight ? Load<N>(&at(N, -1)) : last;
  // For N = 4 only the low eight bytes are meaningful.
  return N == 8 ? _mm_unpacklo_epi64(top, right) : _mm_unpacklo_epi32(top, right);
}

ORC_INLINE void StoreEdge(OrcIntraEdge& edge, __m128i left, __m128i top, unsigned avail) {
  Store<16>(&edge.samples[0], left);
  Store<16>(&edge.samples[16], top);
  // Element 32 repeats element 31, the right end of an 8x8 edge. A 4x4 edge ends earlier and
  // brings its own repeat in `top`.
  Store<16>(&edge.samples[32], _mm_srli_si128(top, 15));
  edge.avail = avail;
}

void Gather4x4(OrcIntraEdge& edge, Block<const uint8_t> at, unsigned avail) {
  const __m128i corner = _mm_slli_si128(_mm_cvtsi32_si128(LoadCorner(at, avail)), 15);
  const __m128i top = LoadTop<4>(at, avail);
  // The shift by 56 moves the eighth top sample to the front of the upper half, so that it is
  // repeated at element 24.
  StoreEdge(edge, _mm_or_si128(LoadLeft<4>(at, avail), corner), _mm_unpacklo_epi64(top, _mm_srli_epi64(top, 56)),
            avail);
}

void Gather8x8(OrcIntraEdge& edge, Block<const uint8_t> at, unsigned avail) {
  const __m128i corner = _mm_slli_si128(_mm_cvtsi32_si128(LoadCorner(at, avail)), 15);
  const __m128i side = LoadLeft<8>(at, avail), left = _mm_or_si128(side, corner), top = LoadTop<8>(at, avail);

  // Without a corner each side is filtered against its own first sample.
  __m128i afterLeft = Slide<1>(left, top), beforeTop = Slide<15>(left, top);
  // `side` holds zero in byte 15; its byte 14, the first left sample, is copied there. Likewise
  // the first top sample becomes its own predecessor. The filler corner thus touches neither side.
  if (!(avail & kOrcAvailTopLeft)) {
    afterLeft = Slide<1>(_mm_or_si128(side, _mm_slli_si128(_mm_srli_si128(side, 14), 15)), top);
    beforeTop = Slide<15>(_mm_slli_si128(top, 15), top);
  }
  // Byte 0 has no true predecessor and comes out wrong, but the low eight bytes are replaced
  // below.
  const __m128i smoothLeft = Smooth(_mm_slli_si128(left, 1), left, afterLeft);
  const __m128i smoothTop = Smooth(beforeTop, top, Slide<1>(top, _mm_srli_si128(top, 15)));
  // Spreads filtered byte 7, the lowest left sample, over eight bytes, which become elements 0 to
  // 7 of the edge.
  const __m128i leftEnd = _mm_shufflehi_epi16(_mm_unpacklo_epi8(smoothLeft, smoothLeft), 0xff);
  StoreEdge(edge, _mm_unpackhi_epi64(leftEnd, smoothLeft), smoothTop, avail);
}

// Row y is the N bytes at `offsetOf(y)` of `first` followed by `second`.
template <int N, class Offset>
ORC_INLINE void CopyRows(Block<uint8_t> dst, __m128i first, __m128i second, Offset offsetOf) {
  // Offsets must not exceed 32 - N, or a row would read past the line.
  alignas(16) uint8_t line[32];
  Store<16>(line, first);
  Store<16>(line + 16, second);
  for (int y = 0; y < N; ++y) std::memcpy(dst.Row(y), line + offsetOf(y), N);
}

template <int N>
void DiagonalDownLeft(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  CopyRows<N>(dst, Around<2>(edge), _mm_setzero_si128(), [](int y) { return y; });
}

template <int N>
void DiagonalDownRight(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  // Byte 7 is centred on the corner, so each row starts one sample further down the left side.
  CopyRows<N>(dst, Around<-7>(edge), _mm_setzero_si128(), [](int y) { return 7 - y; });
}

// Each row begins with every second sample of the left side.
template <int N>
void VerticalRight(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  // Moves the results centred on -8 to -1 into the upper half, then splits them by parity: even
  // rows continue into the odd centres and odd rows into the even ones.
  const __m128i around = Around<-8>(edge), side = _mm_slli_si128(around, 8);
  const __m128i odd = _mm_srli_epi16(side, 8), even = _mm_and_si128(side, _mm_set1_epi16(0xff));
  const __m128i evenRows = _mm_unpacklo_epi64(_mm_packus_epi16(odd, odd), Between<0>(edge));
  const __m128i oddRows = _mm_unpackhi_epi64(_mm_packus_epi16(even, even), around);
  // Row 2 starts at byte 7 with the result centred on -1, followed by the means from Between<0>.
  // Row 3 starts at byte 23 with the one centred on -2.
  CopyRows<N>(dst, evenRows, oddRows, [](int y) { return 16 * (y & 1) + 8 - y / 2; });
}

template <int N>
void HorizontalDown(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  const __m128i around = Around<-7>(edge);
  // Means and filtered samples alternate up the left side, so a row lower by one starts two bytes
  // earlier. Beyond the corner only filtered top samples follow.
  CopyRows<N>(dst, _mm_unpacklo_epi8(Between<-8>(edge), around), _mm_srli_si128(around, 8),
              [](int y) { return 14 - 2 * y; });
}

template <int N>
void VerticalLeft(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  // Even rows come from the means and odd rows from the filtered samples; every two rows move one
  // sample to the right.
  CopyRows<N>(dst, Between<1>(edge), Around<2>(edge), [](int y) { return 16 * (y & 1) + y / 2; });
}

template <int N>
void HorizontalUp(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  const __m128i upwards = _mm_unpacklo_epi8(Between<-9>(edge), Around<-9>(edge));
  // Reverses the order of the 16-bit pairs but not the bytes inside them, so each mean still
  // precedes its filtered sample.
  const __m128i downwards = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(upwards, 0x1b), 0x1b), 0x4e);
  // Row 7 of an 8x8 block covers bytes 14 to 21; the ones from 16 on come from the start of the
  // edge, which holds copies of the last left sample.
  CopyRows<N>(dst, downwards, Load<8>(edge.samples), [](int y) { return 2 * y; });
}

template <int kSize>
void MbPlane(Block<uint8_t> dst, Block<const uint8_t> at, unsigned) {
  // Even and odd lanes carry Cb and Cr for chroma. Luma has a single plane, used for both.
  const Plane even = FitPlane<kSize>(at), odd = kSize == 16 ? even : FitPlane<kSize>(at.At(1, 0));
  const auto alternate = [](int first, int second) {
    return Words{_mm_unpacklo_epi16(Words::Splat(first).v, Words::Splat(second).v)};
  };
  const Words columns = {kSize == 16 ? _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7) : _mm_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3)};
  const Words b = alternate(even.b, odd.b), c = alternate(even.c, odd.c);
  // `high` starts eight bytes further on, which is eight columns of luma but only four of chroma.
  Words low = alternate(even.origin, odd.origin) + b * columns, high = low + b * (kSize / 2);
  // Adding c after each row steps the plane down without a multiplication.
  for (int y = 0; y < kSize; ++y, low = low + c, high = high + c)
    Store<16>(dst.Row(y), PackPixels(low >> 5, high >> 5));
}

}  // namespace

// Must keep the same order as the portable table, as callers index both by the same modes.
constinit const OrcIntraKernels kOrcIntraKernelsSse2 = {
    Gather4x4,
    Gather8x8,
    {Vertical<4>, Horizontal<4>, Dc<4>, DiagonalDownLeft<4>, DiagonalDownRight<4>, VerticalRight<4>, HorizontalDown<4>,
     VerticalLeft<4>, HorizontalUp<4>},
    {Vertical<8>, Horizontal<8>, Dc<8>, DiagonalDownLeft<8>, DiagonalDownRight<8>, VerticalRight<8>, HorizontalDown<8>,
     VerticalLeft<8>, HorizontalUp<8>},
    {MbVertical<16>, MbHorizontal<uint8_t>, LumaDc, MbPlane<16>},
    {ChromaDc, MbHorizontal<uint16_t>, MbVertical<8>, MbPlane<8>}};

}  // namespace orcane
