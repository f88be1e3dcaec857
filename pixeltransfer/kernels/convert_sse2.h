// SSE2 twins of the converter kernels that pictures of video size usually take. They give the same bytes.

#pragma once

#include <emmintrin.h>

#include "pixeltransfer/kernels/convert.h"

namespace kestrix {
namespace sse2 {

// Sixteen luma samples fill one register, and so do the eight Cb, Cr pairs that go with them.
// Being even, the step also keeps `x / 2` and `2 * x` at the start of a chroma pair.
inline constexpr int kGroup = 16;  // pixels in one step of a kernel

// An alpha plane is ruled out because Samples has no place to carry it; such layouts are left to
// the portable converter.
template <class Layout>
concept HalfWidthChroma = YCbCrLayout<Layout> && Layout::kShiftX == 1 && !Layout::kAlphaPlane;
template <class Layout>
concept Rgb32 = RgbLayout<Layout> && Layout::kPixelBytes == 4;

inline __m128i Load(const uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
inline __m128i LoadHalf(const uint8_t* bytes) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)); }
inline void Store(uint8_t* bytes, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), value); }
inline void StoreHalf(uint8_t* bytes, __m128i value) { _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), value); }

// The even or the odd bytes, each in a 16-bit lane.
template <int kParity>
__m128i Bytes(__m128i value) {
  // Either way the upper half of each lane is zero, so the values stay within 0 to 255 and a later
  // unsigned pack does not clamp them.
  return kParity ? _mm_srli_epi16(value, 8) : _mm_and_si128(value, _mm_set1_epi16(0xFF));
}

// The factors of _mm_madd_epi16 for the even and the odd lanes.
inline __m128i Factors(int even, int odd) {
  // Each factor has to fit a signed 16-bit lane, since the casts would cut off higher bits. Larger
  // weights must be split by the caller.
  return _mm_unpacklo_epi16(_mm_set1_epi16(static_cast<int16_t>(even)), _mm_set1_epi16(static_cast<int16_t>(odd)));
}

// Sixteen luma samples and their eight Cb, Cr pairs.
struct Samples {
  // Chroma is interleaved with Cb first, whatever the layout, so any loader can be joined to any
  // storer.
  __m128i luma, chroma;
};

template <Range kRange, int kLumaByte>
Samples LoadSamples(const Packed422<kRange, kLumaByte>& row, int x) {
  // Sixteen pixels take 32 bytes here. With kLumaByte 1 the odd bytes become luma and the even
  // ones, already in Cb, Cr order, become chroma.
  const __m128i a = Load(row.bytes + 2 * x), b = Load(row.bytes + 2 * x + 16);
  return {_mm_packus_epi16(Bytes<kLumaByte>(a), Bytes<kLumaByte>(b)),
          _mm_packus_epi16(Bytes<1 - kLumaByte>(a), Bytes<1 - kLumaByte>(b))};
}

template <Range kRange>
Samples LoadSamples(const Biplanar<kRange, 1>& row, int x) {
  return {Load(row.luma + x), Load(row.chroma + x)};
}

template <Range kRange>
Samples LoadSamples(const Planar420<kRange>& row, int x) {
  // Only eight bytes are read from each chroma plane, which is all that sixteen pixels have there.
  return {Load(row.luma + x), _mm_unpacklo_epi8(LoadHalf(row.cb + x / 2), LoadHalf(row.cr + x / 2))};
}

template <Range kRange, int kLumaByte>
void StoreSamples(const Packed422<kRange, kLumaByte>& row, int x, const Samples& samples) {
  // Interleaving puts the first argument at the even bytes, so the two are exchanged when luma
  // belongs at the odd ones: kLumaByte 1 gives Cb, Y, Cr, Y.
  const __m128i even = kLumaByte ? samples.chroma : samples.luma, odd = kLumaByte ? samples.luma : samples.chroma;
  Store(row.bytes + 2 * x, _mm_unpacklo_epi8(even, odd));
  Store(row.bytes + 2 * x + 16, _mm_unpackhi_epi8(even, odd));
}

template <Range kRange>
void StoreSamples(const Biplanar<kRange, 1>& row, int x, const Samples& samples) {
  Store(row.luma + x, samples.luma);
  Store(row.chroma + x, samples.chroma);
}

template <Range kRange>
void StoreSamples(const Planar420<kRange>& row, int x, const Samples& samples) {
  // Packing undoes the interleaving: the eight Cb samples end up in the low half and the eight Cr
  // samples in the high half, which is shifted down before it is stored.
  const __m128i planar = _mm_packus_epi16(Bytes<0>(samples.chroma), Bytes<1>(samples.chroma));
  Store(row.luma + x, samples.luma);
  StoreHalf(row.cb + x / 2, planar);
  StoreHalf(row.cr + x / 2, _mm_srli_si128(planar, 8));
}

// The chroma term of one RGB component. Its weights need 18 bits, so each is applied in two parts.
class ChromaTerm {
 public:
  // A weight equals 4 * (w >> 2) + (w & 3), for negative ones too, because the shift rounds down:
  // -5 gives -2 and 3, and 4 * -2 + 3 is -5.
  ChromaTerm(int cb, int cr) : quarters_(Factors(cb >> 2, cr >> 2)), rests_(Factors(cb & 3, cr & 3)) {}

  // One component of eight pixels, in 16-bit lanes, from their weighted luma and their four centred Cb, Cr pairs.
  __m128i Component(const __m128i (&luma)[2], __m128i chroma) const {
    // The factor 4 goes to the chroma instead of the weight. Centred chroma lies within -128 to
    // 127, so four times that still fits a 16-bit lane and the sum is exact.
    const __m128i term =
        _mm_add_epi32(_mm_madd_epi16(_mm_slli_epi16(chroma, 2), quarters_), _mm_madd_epi16(chroma, rests_));
    // The term holds one value for each chroma pair, and unpacking it with itself gives both
    // pixels of the pair the same one. The result may lie outside 0 to 255; StorePixels does the
    // clamping.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(luma[0], _mm_unpacklo_epi32(term, term)), kColorFractionBits),
                           _mm_srai_epi32(_mm_add_epi32(luma[1], _mm_unpackhi_epi32(term, term)), kColorFractionBits));
  }

 private:
  __m128i quarters_, rests_;
};

// Eight pixels from their components in 16-bit lanes, given in memory order.
inline void StorePixels(uint8_t* pixels, const __m128i (&component)[4]) {
  // The unsigned packs clamp each component to 0 to 255. Two rounds of interleaving follow: bytes
  // first, giving 0, 1 pairs in `front` and 2, 3 pairs in `back`, then 16-bit units, giving whole
  // pixels in the order 0, 1, 2, 3.
  const __m128i even = _mm_packus_epi16(component[0], component[2]), odd = _mm_packus_epi16(component[1], component[3]);
  const __m128i front = _mm_unpacklo_epi8(even, odd), back = _mm_unpackhi_epi8(even, odd);
  Store(pixels, _mm_unpacklo_epi16(front, back));
  Store(pixels + 16, _mm_unpackhi_epi16(front, back));
}

// From YCbCr to RGB. `right` must be a multiple of kGroup, since each step reads and writes a full
// group.
template <HalfWidthChroma Source, Rgb32 Destination>
void ConvertGroups(const Conversion c, int right) {
  const ToRgbWeights weights = WeightsToRgb(Source::kRange, c.matrix);
  // Each luma sample is put in both lanes of a pair, so y * half + y * rest makes y * weight. This
  // lets weights up to 65534 through the signed 16-bit factors; an odd weight such as 5 splits
  // into 2 and 3.
  const __m128i lumaHalves = Factors(weights.luma / 2, weights.luma - weights.luma / 2);
  const ChromaTerm red(0, weights.crToR), green(weights.cbToG, weights.crToG), blue(weights.cbToB, 0);
  const __m128i zero = _mm_setzero_si128();

  const auto convertEight = [&](uint8_t* pixels, const Samples& words) {
    // Samples below the black level become negative here, so the lanes have to be treated as
    // signed from now on.
    const __m128i y = _mm_sub_epi16(words.luma, _mm_set1_epi16(BlackLevel(Source::kRange)));
    const __m128i chroma = _mm_sub_epi16(words.chroma, _mm_set1_epi16(kNeutralChroma));
    const __m128i luma[2] = {_mm_madd_epi16(_mm_unpacklo_epi16(y, y), lumaHalves),
                             _mm_madd_epi16(_mm_unpackhi_epi16(y, y), lumaHalves)};
    // The four byte offsets of the destination are used as indices, which puts the components in
    // memory order for StorePixels.
    __m128i component[4];
    component[Destination::kR] = red.Component(luma, chroma);
    component[Destination::kG] = green.Component(luma, chroma);
    component[Destination::kB] = blue.Component(luma, chroma);
    component[Destination::kA] = _mm_set1_epi16(kOpaque);
    StorePixels(pixels, component);
  };

  for (int y = 0; y < c.height; ++y) {
    const Source in(c.source, y);
    const Destination out(c.destination, y);
    for (int x = 0; x < right; x += kGroup) {
      const Samples s = LoadSamples(in, x);
      // Interleaving with zero widens the bytes to 16 bits. The low halves hold pixels 0 to 7 with
      // their four chroma pairs, the high halves pixels 8 to 15, which start 32 bytes further on.
      convertEight(out.bytes + 4 * x, {_mm_unpacklo_epi8(s.luma, zero), _mm_unpacklo_epi8(s.chroma, zero)});
      convertEight(out.bytes + 4 * x + 32, {_mm_unpackhi_epi8(s.luma, zero), _mm_unpackhi_epi8(s.chroma, zero)});
    }
  }
}

// Four 32-bit pixels, or four sums of such, split into the components at their even and their odd bytes.
struct SplitPixels {
  // The lanes of `even` alternate between bytes 0 and 2 of a pixel, those of `odd` between bytes 1
  // and 3.
  __m128i even, odd;

  static SplitPixels At(const uint8_t* pixels) { return {Bytes<0>(Load(pixels)), Bytes<1>(Load(pixels))}; }

  // Four pixels add up to at most 4 * 255 = 1020 in a lane, far below the signed limit that
  // _mm_madd_epi16 sets.
  SplitPixels operator+(const SplitPixels& other) const {
    return {_mm_add_epi16(even, other.even), _mm_add_epi16(odd, other.odd)};
  }
};

// The sums of the four neighbouring pairs among eight pixels.
inline SplitPixels SumPairs(const SplitPixels& left, const SplitPixels& right) {
  const auto sum = [](__m128i a, __m128i b) {
    // The float casts only serve to shuffle 32-bit units from two registers; no float arithmetic
    // takes place. Picking units 0, 2 and then 1, 3 of both inputs and adding gives the sums 0+1,
    // 2+3, 4+5 and 6+7.
    const __m128 low = _mm_castsi128_ps(a), high = _mm_castsi128_ps(b);
    return _mm_add_epi16(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
  };
  return {sum(left.even, right.even), sum(left.odd, right.odd)};
}

// Turns four pixels, or four sums of pixels, into one YCbCr component in 32-bit lanes.
template <Rgb32 Layout, int kShift>
class PixelWeigher {
 public:
  // The offset is added before the sum is shifted, which is why OffsetAndHalf needs kShift as
  // well.
  PixelWeigher(RgbWeights weights, int offset) : offset_(_mm_set1_epi32(OffsetAndHalf(offset, kShift))) {
    // The byte that is none of R, G and B keeps the weight 0, so alpha has no influence on the
    // result.
    int byByte[4] = {};
    byByte[Layout::kR] = weights.r;
    byByte[Layout::kG] = weights.g;
    byByte[Layout::kB] = weights.b;
    // The factors are split like the pixels, bytes 0 and 2 apart from 1 and 3, so that each lane
    // meets its own weight.
    factors_ = {Factors(byByte[0], byByte[2]), Factors(byByte[1], byByte[3])};
  }

  __m128i operator()(const SplitPixels& pixels) const {
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(pixels.even, factors_.even), _mm_madd_epi16(pixels.odd, factors_.odd));
    return _mm_srai_epi32(_mm_add_epi32(sum, offset_), kShift);
  }

 private:
  __m128i offset_;
  SplitPixels factors_;
};

// From RGB to YCbCr. Where the destination halves chroma vertically, each step makes two rows of
// luma and the one row of chroma they share.
template <Rgb32 Source, HalfWidthChroma Destination>
void ConvertGroups(const Conversion c, int right) {
  const FromRgbWeights weights = WeightsFromRgb(Destination::kRange, c.matrix);
  const PixelWeigher<Source, kColorFractionBits> toY(weights.y, BlackLevel(Destination::kRange));
  const PixelWeigher<Source, kChromaSumBits> toCb(weights.cb, kNeutralChroma), toCr(weights.cr, kNeutralChroma);

  for (int y = 0; y < c.height; y += 1 << Destination::kShiftY) {
    const int lowerY = Partner(y, Destination::kShiftY, c.height);
    const Source upperIn(c.source, y), lowerIn(c.source, lowerY);
    const Destination upperOut(c.destination, y), lowerOut(c.destination, lowerY);
    for (int x = 0; x < right; x += kGroup) {
      __m128i upperLuma[2], lowerLuma[2], chroma[2];
      for (int half = 0; half < 2; ++half) {
        const int byte = 4 * x + 32 * half;
        const auto a = SplitPixels::At(upperIn.bytes + byte), b = SplitPixels::At(upperIn.bytes + byte + 16);
        const auto d = SplitPixels::At(lowerIn.bytes + byte), e = SplitPixels::At(lowerIn.bytes + byte + 16);
        // Rows are added before columns, so each lane of `blocks` sums two columns by two rows.
        // The division happens once, in the shift by kChromaSumBits, so rounding does not pile up.
        const SplitPixels blocks = SumPairs(a + d, b + e);
        upperLuma[half] = _mm_packs_epi32(toY(a), toY(b));
        lowerLuma[half] = _mm_packs_epi32(toY(d), toY(e));
        // Cb takes the low and Cr the high 16 bits of a lane, which is Cb, Cr in memory. The OR
        // needs a Cb that is not negative, or its sign bits would spill into Cr.
        chroma[half] = _mm_or_si128(toCb(blocks), _mm_slli_epi32(toCr(blocks), 16));
      }
      const __m128i pairs = _mm_packus_epi16(chroma[0], chroma[1]);
      StoreSamples(upperOut, x, {_mm_packus_epi16(upperLuma[0], upperLuma[1]), pairs});
      // With kShiftY 0 the loop visits each row as an upper one, so there is no second row to
      // store.
      if (Destination::kShiftY) StoreSamples(lowerOut, x, {_mm_packus_epi16(lowerLuma[0], lowerLuma[1]), pairs});
    }
  }
}

// _mm_avg_epu8 rounds up exactly where the sum is odd.
inline __m128i TruncatedMean(__m128i a, __m128i b) {
  // For 3 and 6 the average is 5; the lowest bits differ, so 1 is taken off and 4 remains, as in
  // (3 + 6) >> 1.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Equal ranges let the samples move without any weights; only their arrangement and the number of
// chroma rows change.
template <HalfWidthChroma Source, HalfWidthChroma Destination>
requires(Source::kRange == Destination::kRange) void ConvertGroups(const Conversion c, int right) {
  for (int y = 0; y < c.height; y += 2) {
    const int lowerY = Partner(y, 1, c.height);
    const Source upperIn(c.source, y), lowerIn(c.source, lowerY);
    const Destination upperOut(c.destination, y), lowerOut(c.destination, lowerY);
    for (int x = 0; x < right; x += kGroup) {
      Samples upper = LoadSamples(upperIn, x), lower = LoadSamples(lowerIn, x);
      if constexpr (Destination::kShiftY > Source::kShiftY) {
        if (c.average) upper.chroma = TruncatedMean(upper.chroma, lower.chroma);
        // Both output rows point to the same chroma row here. Without this copy, storing the lower
        // row would overwrite the chroma just written with that of the lower source row.
        lower.chroma = upper.chroma;
      }
      StoreSamples(upperOut, x, upper);
      StoreSamples(lowerOut, x, lower);
    }
  }
}

}  // namespace sse2

// Whole groups of pixels in SSE2 where the pair of layouts has such a kernel; the rest goes to the portable one.
template <class Source, class Destination>
void Convert_SSE2(const Conversion& conversion) {
  int done = 0;
  // The concepts on the overloads decide whether this call compiles. If no overload fits, `done`
  // stays 0 and the portable kernel converts the full width.
  if constexpr (requires { sse2::ConvertGroups<Source, Destination>(conversion, done); }) {
    // A width of 1926 gives 1920 columns here and leaves 6. Below 16 the result is 0 and the SSE2
    // loops do nothing.
    done = conversion.width - conversion.width % sse2::kGroup;
    sse2::ConvertGroups<Source, Destination>(conversion, done);
  }
  if (done < conversion.width) ConvertColumns<Source, Destination>(conversion, done);
}

}  // namespace kestrix
