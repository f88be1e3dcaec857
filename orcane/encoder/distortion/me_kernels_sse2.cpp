#include "orcane/common/dsp/sse2.h"
#include "orcane/encoder/distortion/me_kernel_table.h"

namespace orcane {
namespace {

using namespace sse2;

// A register's worth of a block: one row of 16 samples, or a narrower row and the one `apart` bytes further.
template <int Width>
ORC_INLINE __m128i LoadRows(const uint8_t* row, ptrdiff_t apart) {
  if constexpr (Width == 16) return Load<16>(row);
  if constexpr (Width == 8)
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(Load<8>(row)), reinterpret_cast<const __m64*>(row + apart)));
  return _mm_unpacklo_epi32(Load<4>(row), Load<4>(row + apart));
}

template <int Width>
inline constexpr int kRowsPerLoad = Width == 16 ? 1 : 2;

// Rows `y` and `y + rowsApart` of a work buffer.
template <int Width>
ORC_INLINE __m128i SourceRows(const uint8_t* source, int y, int rowsApart) {
  if constexpr (Width == 16) return LoadAligned(source + y * kMbPixelsPitch);
  return LoadRows<Width>(source + y * kMbPixelsPitch, rowsApart * kMbPixelsPitch);
}

// Reads a prediction from the top down.
template <int Width, bool Averaged>
struct PredictionReader {
  OrcPlanePair pair;
  ptrdiff_t offset = 0;

  ORC_INLINE __m128i Next(int rowsApart, int advance) {
    __m128i rows = LoadRows<Width>(pair.first + offset, rowsApart * pair.stride);
    if constexpr (Averaged) rows = _mm_avg_epu8(rows, LoadRows<Width>(pair.second + offset, rowsApart * pair.stride));
    offset += advance * pair.stride;
    return rows;
  }
};

uint32_t AddHalves(__m128i sums) { return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_unpackhi_epi64(sums, sums))); }

uint32_t AddLanes(__m128i sums) { return AddHalves(_mm_add_epi32(sums, _mm_srli_epi64(sums, 32))); }

// The 32-bit lanes 0 and 2 (`First` 0), or 1 and 3, of `a` and then of `b`.
template <int First>
ORC_INLINE __m128i AlternateLanes(__m128i a, __m128i b) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(First + 2, First, First + 2, First)));
}

OrcMeCosts<4> ToCosts(__m128i lanes) {
  OrcMeCosts<4> costs;
  Store<16>(costs.data(), lanes);
  return costs;
}

// The SAD of each half of the registers.
template <int Width, int Height, bool Averaged>
ORC_INLINE __m128i SadHalves(const uint8_t* source, const OrcPlanePair& pair) {
  PredictionReader<Width, Averaged> prediction{pair};
  __m128i sums = _mm_setzero_si128();
#pragma GCC unroll 16
  for (int y = 0; y < Height; y += kRowsPerLoad<Width>)
    sums = _mm_add_epi32(sums, _mm_sad_epu8(prediction.Next(1, kRowsPerLoad<Width>), SourceRows<Width>(source, y, 1)));
  return sums;
}

// The Hadamard transforms need no transposition. Splitting a row into its even and odd samples makes the first
// horizontal butterfly one between registers, and the last is never computed: |a + b| + |a - b| = 2 max(|a|, |b|).

ORC_INLINE void Butterfly(Words& a, Words& b) {
  const Words sum = a + b;
  b = a - b;
  a = sum;
}

// Four rows of sixteen differences after all vertical butterflies and the first horizontal one.
struct Band {
  Words value[8];  // four rows of sums of neighbouring differences, and four of their differences

  // `source(y)` and `prediction(y)` are asked for rows 0 to 3, in this order.
  template <class Source, class Prediction>
  ORC_INLINE Band(Source source, Prediction prediction) {
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
      const __m128i a = source(y), b = prediction(y);
      value[y] = EvenBytes(a) - EvenBytes(b);
      value[y + 4] = OddBytes(a) - OddBytes(b);
      Butterfly(value[y], value[y + 4]);
    }
#pragma GCC unroll 2
    for (Words* column = value; column != value + 8; column += 4) {
      Butterfly(column[0], column[1]);
      Butterfly(column[2], column[3]);
      Butterfly(column[0], column[2]);
      Butterfly(column[1], column[3]);
    }
  }

  // Adds half the magnitudes that a last butterfly between neighbouring lanes would give to the even 16-bit lanes of
  // `sums`; the odd ones collect rubbish. A band of 4x4 blocks adds at most 8 * 2040 to a lane, so four bands fit.
  ORC_INLINE __m128i AddTo(__m128i sums) const {
#pragma GCC unroll 8
    for (const Words& coefficients : value) {
      const __m128i magnitudes = Abs(coefficients).v;
      sums = _mm_add_epi16(sums, _mm_max_epi16(magnitudes, _mm_srli_epi32(magnitudes, 16)));
    }
    return sums;
  }
};

__m128i EvenWords(__m128i sums) { return _mm_and_si128(sums, _mm_set1_epi32(0xFFFF)); }

// A narrow block fills the registers with two bands, four rows apart. One of only four rows is read twice.
template <int Width, int Height, bool Averaged>
uint32_t SatdOf(const uint8_t* source, const OrcPlanePair& pair) {
  constexpr int kRowsApart = Height == 4 ? 0 : 4;
  PredictionReader<Width, Averaged> prediction{pair};
  __m128i sums = _mm_setzero_si128();
#pragma GCC unroll 1
  for (int top = 0; top < Height; top += 4 * kRowsPerLoad<Width>) {
    const uint8_t* rows = source + top * kMbPixelsPitch;
    sums = Band([&](int y) { return SourceRows<Width>(rows, y, kRowsApart); },
                [&](int) { return prediction.Next(kRowsApart, 1); })
               .AddTo(sums);
    if constexpr (Width < 16) prediction.offset += 4 * pair.stride;
  }
  return AddLanes(EvenWords(sums)) / (Height == 4 ? 2 : 1);
}

struct Measures {
  template <int Width, int Height>
  ORC_INLINE static uint32_t Sad(const uint8_t* source, const OrcPlanePair& pair) {
    return AddHalves(pair.Averaged() ? SadHalves<Width, Height, true>(source, pair)
                                     : SadHalves<Width, Height, false>(source, pair));
  }

  template <int Width, int Height, size_t Count>
  static OrcMeCosts<Count> OrcMeSad(const uint8_t* source, const std::array<const uint8_t*, Count>& blocks,
                                    ptrdiff_t stride) {
    __m128i sums[Count] = {};
#pragma GCC unroll 4
    for (int y = 0; y < Height; y += kRowsPerLoad<Width>) {
      const __m128i rows = SourceRows<Width>(source, y, 1);
#pragma GCC unroll 4
      for (size_t i = 0; i < Count; ++i)
        sums[i] = _mm_add_epi32(sums[i], _mm_sad_epu8(LoadRows<Width>(blocks[i] + y * stride, stride), rows));
    }
    OrcMeCosts<Count> costs;
#pragma GCC unroll 4
    for (size_t i = 0; i < Count; ++i) costs[i] = AddHalves(sums[i]);
    return costs;
  }

  template <int Width, int Height>
  static uint32_t Satd(const uint8_t* source, const OrcPlanePair& pair) {
    return pair.Averaged() ? SatdOf<Width, Height, true>(source, pair) : SatdOf<Width, Height, false>(source, pair);
  }

  template <int Width, int Height>
  static uint32_t OrcMdSsd(const uint8_t* source, Block<const uint8_t> block) {
    __m128i sums = _mm_setzero_si128();
    for (int y = 0; y < Height; y += kRowsPerLoad<Width>) {
      const __m128i distance =
          AbsDifference(SourceRows<Width>(source, y, 1), LoadRows<Width>(block.Row(y), block.stride));
      const __m128i even = EvenBytes(distance).v, odd = OddBytes(distance).v;
      sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(even, even), _mm_madd_epi16(odd, odd)));
    }
    return AddLanes(sums);
  }

  // Averaging a block with itself is cheaper than a mispredicted branch.
  template <int Width, int Height>
  static void Predict(uint8_t* out, const OrcPlanePair& pair) {
    const auto [first, second, stride] = pair;
    for (int y = 0; y < Height; ++y)
      Store<Width>(out + y * kMbPixelsPitch,
                   _mm_avg_epu8(Load<Width>(first + y * stride), Load<Width>(second + y * stride)));
  }
};

template <bool Averaged>
OrcMeCosts<4> SadQuadrantsOf(const uint8_t* source, const OrcPlanePair& pair) {
  const __m128i top = SadHalves<16, 8, Averaged>(source, pair);
  const __m128i bottom = SadHalves<16, 8, Averaged>(source + 8 * kMbPixelsPitch, pair.At(0, 8));
  return ToCosts(AlternateLanes<0>(top, bottom));
}

OrcMeCosts<4> OrcMeQuadSad8x8(const uint8_t* source, const OrcPlanePair& pair) {
  return pair.Averaged() ? SadQuadrantsOf<true>(source, pair) : SadQuadrantsOf<false>(source, pair);
}

// The SADs of the four 4x4 blocks that begin in row `top`.
__m128i SadBand(const uint8_t* source, Block<const uint8_t> block, int top) {
  __m128i sums = _mm_setzero_si128();
  for (int y = top; y < top + 4; ++y) {
    const __m128i distance = AbsDifference(SourceRows<16>(source, y, 0), Load<16>(block.Row(y)));
    sums = _mm_add_epi16(sums, (EvenBytes(distance) + OddBytes(distance)).v);
  }
  return _mm_madd_epi16(sums, _mm_set1_epi16(1));
}

std::array<uint16_t, 16> OrcMeSad4x4Blocks(const uint8_t* source, Block<const uint8_t> block) {
  std::array<uint16_t, 16> sads;
  for (int top = 0; top < 16; top += 8) {
    const __m128i upper = SadBand(source, block, top);
    const __m128i lower = SadBand(source, block, top + 4);
    Store<16>(&sads[top], _mm_packs_epi32(_mm_unpacklo_epi64(upper, lower), _mm_unpackhi_epi64(upper, lower)));
  }
  return sads;
}

uint32_t OrcMeQpelPredSad16x16(const OrcMeKernelCtx& ctx, OrcMv mv, uint8_t* out) {
  PredictionReader<16, true> prediction{OrcMeQpelPlanePair(ctx.ref, mv)};
  const uint8_t* source = ctx.source;
  __m128i sums = _mm_setzero_si128();
  for (int y = 0; y < 16; ++y) {
    const __m128i row = prediction.Next(0, 1);
    StoreAligned(out + y * kMbPixelsPitch, row);
    sums = _mm_add_epi32(sums, _mm_sad_epu8(row, SourceRows<16>(source, y, 0)));
  }
  return AddHalves(sums);
}

ORC_INLINE Band BandOf8x8(const uint8_t* source, Block<const uint8_t> block) {
  PredictionReader<8, false> prediction{OrcPlanePair::Of(block)};
  return {[&](int y) { return SourceRows<8>(source, y, 4); }, [&](int) { return prediction.Next(4, 1); }};
}

// Two more butterflies: between the upper and the lower four rows, and between the left and the right four columns.
ORC_INLINE uint32_t FinishHadamard8x8(Band band) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Words upper = band.value[i], lower = band.value[i + 1];
    Interleave<64>(upper.v, lower.v);
    Butterfly(upper, lower);
    band.value[i] = {AlternateLanes<0>(upper.v, lower.v)};
    band.value[i + 1] = {AlternateLanes<1>(upper.v, lower.v)};
    Butterfly(band.value[i], band.value[i + 1]);
  }
  return (AddLanes(EvenWords(band.AddTo(_mm_setzero_si128()))) + 1) / 2;
}

uint32_t OrcMeSatdHadamard8x8(const uint8_t* source, Block<const uint8_t> block) {
  return FinishHadamard8x8(BandOf8x8(source, block));
}

OrcMeTransformSatds SatdBothTransforms(const uint8_t* source, const uint8_t* prediction) {
  __m128i sums4x4 = _mm_setzero_si128();
  uint32_t satd8x8 = 0;
#pragma GCC unroll 1
  for (const int offset : {0, 8, 8 * kMbPixelsPitch, 8 * kMbPixelsPitch + 8}) {
    const Band band = BandOf8x8(source + offset, MbBlock(prediction + offset));
    sums4x4 = band.AddTo(sums4x4);
    satd8x8 += FinishHadamard8x8(band);
  }
  return {AddLanes(EvenWords(sums4x4)), satd8x8};
}

uint32_t SatdChroma(const uint8_t* source, const uint8_t* prediction) {
  const auto planar = [](const uint8_t* chroma, int y) {
    const __m128i row = SourceRows<16>(chroma, y, 0);
    return PackPixels(EvenBytes(row), OddBytes(row));
  };
  __m128i sums = _mm_setzero_si128();
  for (int top = 0; top < 8; top += 4)
    sums = Band([&](int y) { return planar(source, top + y); }, [&](int y) { return planar(prediction, top + y); })
               .AddTo(sums);
  return AddLanes(EvenWords(sums));
}

OrcMeCosts<4> Satd4x4Trials(const uint8_t* source, const uint8_t* predictions) {
  const Band band([&](int y) { return _mm_shuffle_epi32(Load<4>(source + y * kMbPixelsPitch), 0); },
                  [&](int y) { return SourceRows<16>(predictions, y, 0); });
  return ToCosts(EvenWords(band.AddTo(_mm_setzero_si128())));
}

}  // namespace

constinit const OrcMeKernels kMeKernelsSse2 = WithShapeKernels<Measures>({
    .sadQuadrants = OrcMeQuadSad8x8,
    .sad4x4Blocks = OrcMeSad4x4Blocks,
    .qpelPredSad16x16 = OrcMeQpelPredSad16x16,
    .satdHadamard8x8 = OrcMeSatdHadamard8x8,
    .satdBothTransforms = SatdBothTransforms,
    .satdChroma = SatdChroma,
    .satd4x4Trials = Satd4x4Trials,
});

}  // namespace orcane
