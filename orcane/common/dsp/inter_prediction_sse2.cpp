#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/common/dsp/inter_table.h"
#include "orcane/common/dsp/sse2.h"

namespace orcane {
namespace {

using namespace sse2;

ORC_INLINE Words LoadWords(const uint8_t* p) { return WidenLow(Load<8>(p)); }

ORC_INLINE Words SixTapAcross(const uint8_t* p) {
  return OrcSixTap(LoadWords(p - 2), LoadWords(p - 1), LoadWords(p), LoadWords(p + 1), LoadWords(p + 2),
                   LoadWords(p + 3));
}

ORC_INLINE __m128i RoundHalf(Words first, Words second) { return PackPixels((first + 16) >> 5, (second + 16) >> 5); }

// Position j from six unrounded half samples. Dividing by 16 in two exact steps keeps a - 5b + 20c in 16 bits; the one
// sum that can overflow saturates only where the sample is clipped anyway.
ORC_INLINE Words Centre(const Words* t) {
  const Words a = t[0] + t[5], b = t[1] + t[4], c = t[2] + t[3];
  const Words quarter = {_mm_adds_epi16((((a - b) >> 2) - b).v, c.v)};
  return ((quarter >> 2) + c + 32) >> 6;
}

ORC_INLINE Words SixTapDown(const Words* t) { return OrcSixTap(t[0], t[1], t[2], t[3], t[4], t[5]); }

// The seven lines that two rows of a vertical filter need, moving down two rows at a time.
struct Window {
  Words lines[7];

  template <class Line>
  ORC_INLINE void Start(Line line) {
    for (int i = 0; i < 5; ++i) lines[2 + i] = line(i - 2);
  }

  template <class Line>
  ORC_INLINE void Advance(Line line) {
    for (int i = 0; i < 5; ++i) lines[i] = lines[2 + i];
    lines[5] = line(3);
    lines[6] = line(4);
  }
};

template <int kWidth>
ORC_INLINE void StoreTwoRows(Block<uint8_t> dst, __m128i rows) {
  Store<kWidth>(dst.Row(0), rows);
  Store<kWidth>(dst.Row(1), _mm_unpackhi_epi64(rows, rows));
}

// A column of eight samples at a position between rows, two rows to a register.
template <int kWidth, int kX, int kY>
ORC_INLINE void LumaStrip(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
  constexpr bool kUsesCentre = kX == 2 || (kX != 0 && kY == 2);
  constexpr bool kUsesVertical = kX != 2;
  constexpr int kNearRow = 2 + kY / 3;
  const auto sampleLine = [&](int y) { return LoadWords(&src(kX / 3, y)); };
  const auto sumLine = [&](int y) { return SixTapAcross(src.Row(y)); };

  Window samples, sums;
  if constexpr (kUsesVertical) samples.Start(sampleLine);
  if constexpr (kUsesCentre) sums.Start(sumLine);
  for (; rows > 0; rows -= 2, src = src.At(0, 2), dst = dst.At(0, 2)) {
    __m128i vertical = {}, centre = {};
    if constexpr (kUsesVertical) {
      samples.Advance(sampleLine);
      vertical = RoundHalf(SixTapDown(samples.lines), SixTapDown(samples.lines + 1));
    }
    if constexpr (kUsesCentre) {
      sums.Advance(sumLine);
      centre = PackPixels(Centre(sums.lines), Centre(sums.lines + 1));
    }

    __m128i result = kUsesVertical ? vertical : centre;
    if constexpr (kUsesVertical && kUsesCentre) {
      result = _mm_avg_epu8(vertical, centre);
    } else if constexpr (kY != 2 && kX == 0) {
      result = _mm_avg_epu8(vertical, PackPixels(samples.lines[kNearRow], samples.lines[kNearRow + 1]));
    } else if constexpr (kY != 2 && kX == 2) {
      result = _mm_avg_epu8(centre, RoundHalf(sums.lines[kNearRow], sums.lines[kNearRow + 1]));
    } else if constexpr (kY != 2) {
      result = _mm_avg_epu8(vertical, RoundHalf(sumLine(kY / 3), sumLine(kY / 3 + 1)));
    }
    StoreTwoRows<kWidth>(dst, result);
  }
}

ORC_INLINE __m128i Alternating(const int16_t (&values)[2]) { return _mm_set1_epi32(LoadUnaligned<int32_t>(values)); }

template <int kWidth>
struct Sse2Kernels {
  // Two rows to an iteration: the counts are even, and the loop's exit is harder to predict than its body is long.
  template <class Row>
  ORC_INLINE static void ForEachRow(Block<uint8_t> dst, Block<const uint8_t> src, int rows, Row row) {
    do {
      Store<kWidth>(dst.Row(0), row(dst.Row(0), src.Row(0)));
      Store<kWidth>(dst.Row(1), row(dst.Row(1), src.Row(1)));
      dst = dst.At(0, 2), src = src.At(0, 2);
    } while (rows -= 2);
  }

  // Applies `half` to the low eight samples of a row and, in the widest kernels, to the high eight.
  template <class Half>
  ORC_INLINE static __m128i ByHalves(Half half) {
    const Words low = half(0);
    return PackPixels(low, kWidth == 16 ? half(8) : low);
  }

  ORC_INLINE static void OrcMcDecLumaCopy(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
    ForEachRow(dst, src, rows, [](const uint8_t*, const uint8_t* p) { return Load<kWidth>(p); });
  }

  template <int kX, int kY>
  static void OrcMcDecLumaPos(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
    if constexpr (kX == 0 && kY == 0) {
      OrcMcDecLumaCopy(dst, src, rows);
    } else if constexpr (kY != 0) {
#pragma GCC unroll 1
      for (int x = 0; x < kWidth; x += 8) LumaStrip<std::min(kWidth, 8), kX, kY>(dst.At(x, 0), src.At(x, 0), rows);
    } else {
      ForEachRow(dst, src, rows, [](const uint8_t*, const uint8_t* p) {
        const __m128i half = ByHalves([p](int x) { return (SixTapAcross(p + x) + 16) >> 5; });
        return kX == 2 ? half : _mm_avg_epu8(half, Load<kWidth>(p + kX / 3));
      });
    }
  }

  // The bilinear weights at a half sample are 32 and 32: each byte averaged with the same component of the next pair,
  // or with the byte below.
  [[gnu::noinline]] static void OrcMcDecChromaHalfH(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
    ForEachRow(dst, src, rows,
               [](const uint8_t*, const uint8_t* p) { return _mm_avg_epu8(Load<kWidth>(p), Load<kWidth>(p + 2)); });
  }

  [[gnu::noinline]] static void OrcMcDecChromaHalfV(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
    ForEachRow(dst, src, rows, [stride = src.stride](const uint8_t*, const uint8_t* p) {
      return _mm_avg_epu8(Load<kWidth>(p), Load<kWidth>(p + stride));
    });
  }

  static void OrcMcDecChromaBilin(Block<uint8_t> dst, Block<const uint8_t> src, int rows, int fraction) {
    // One test for the usual fractions, which have a quarter or an eighth in them.
    if ((fraction & ~(8 * 4 + 4)) == 0) {
      if (fraction == 0) return OrcMcDecLumaCopy(dst, src, rows);
      if (fraction == 4) return OrcMcDecChromaHalfH(dst, src, rows);
      if (fraction == 8 * 4) return OrcMcDecChromaHalfV(dst, src, rows);
    }
    const OrcMcChromaWeights& weights = kOrcMcChromaWeights[fraction];
    const Words a = {LoadAligned(weights.a)}, b = {LoadAligned(weights.b)}, c = {LoadAligned(weights.c)},
                d = {LoadAligned(weights.d)};
    // Eight samples of a row and their right neighbours; each row serves as the lower and then as the upper one.
    struct Pairs {
      Words left, right;
    };
    const auto pairs = [](const uint8_t* p) { return Pairs{LoadWords(p), LoadWords(p + 2)}; };
    Pairs above[2] = {pairs(src.data), kWidth == 16 ? pairs(src.data + 8) : Pairs{}};
    ForEachRow(dst, src.At(0, 1), rows, [&](const uint8_t*, const uint8_t* p) {
      return ByHalves([&](int x) {
        const Pairs below = pairs(p + x), upper = std::exchange(above[x / 8], below);
        return (upper.left * a + upper.right * b + below.left * c + below.right * d + 32) >> 6;
      });
    });
  }

  static void OrcMcDecReconBi(Block<uint8_t> dst, Block<const uint8_t> other, int rows) {
    ForEachRow(dst, other, rows,
               [](const uint8_t* a, const uint8_t* b) { return _mm_avg_epu8(Load<kWidth>(a), Load<kWidth>(b)); });
  }

  // A sample times a weight of -128..128, plus the rounding, fits 16 bits.
  static void OrcMcDecWeightUniChroma(Block<uint8_t> dst, Block<const uint8_t> src, int rows,
                                      const OrcSampleWeights& w) {
    const Words weight = {Alternating(w.weight[0])}, offset = {Alternating(w.offset)};
    const Words rounding = Words::Splat((1 << w.logWD) >> 1);
    const __m128i shift = _mm_cvtsi32_si128(w.logWD);
    ForEachRow(dst, src, rows, [&](const uint8_t*, const uint8_t* p) {
      const __m128i samples = Load<kWidth>(p);
      return ByHalves([&](int x) {
        const Words product = (x == 0 ? WidenLow(samples) : WidenHigh(samples)) * weight + rounding;
        return Words{_mm_sra_epi16(product.v, shift)} + offset;
      });
    });
  }

  // The sum of two such products does not.
  static void OrcMcDecWeightBiChroma(Block<uint8_t> dst, Block<const uint8_t> src, int rows,
                                     const OrcSampleWeights& w) {
    const __m128i weights = _mm_unpacklo_epi16(Alternating(w.weight[0]), Alternating(w.weight[1]));
    const int evenBias = (2 * w.offset[0] + 1) * (1 << w.logWD), oddBias = (2 * w.offset[1] + 1) * (1 << w.logWD);
    const __m128i bias = _mm_setr_epi32(evenBias, oddBias, evenBias, oddBias), shift = _mm_cvtsi32_si128(w.logWD + 1);
    const auto weigh = [&](Words pairs) {
      return _mm_sra_epi32(_mm_add_epi32(_mm_madd_epi16(pairs.v, weights), bias), shift);
    };
    ForEachRow(dst, src, rows, [&](const uint8_t* a, const uint8_t* b) {
      __m128i pairs[2] = {Load<kWidth>(a), Load<kWidth>(b)};
      Interleave<8>(pairs[0], pairs[1]);
      return ByHalves(
          [&](int x) { return Words{_mm_packs_epi32(weigh(WidenLow(pairs[x / 8])), weigh(WidenHigh(pairs[x / 8])))}; });
    });
  }
};

}  // namespace

constinit const OrcInterKernels kOrcInterKernelsSse2 = OrcInterTable<Sse2Kernels>::Make();

}  // namespace orcane
