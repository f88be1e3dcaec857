/*
 * Turns the difference between source and prediction pixels into quantised levels and dequantised
 * coefficients with SSE2, for 4x4 and 8x8 blocks. Rows are subtracted, put through the forward
 * transform and compared with the largest magnitudes that quantise to zero; only if one is
 * exceeded are levels worked out at all. Coefficients are quantised column-major, eight to a
 * register, while levels leave in scan order. A kernel that returns 0 has written neither levels
 * nor coefficients, so callers must go by its result.
 */
#include <bit>

#include "orcane/common/dsp/sse2.h"
#include "orcane/encoder/residual/forward_transform.h"
#include "orcane/encoder/residual/residual_coding.h"

namespace orcane {
namespace {

using namespace sse2;

// OrcQuantLevel in 16-bit lanes: the high halves of product and offset, and the carry out of their low halves.
class Quantiser {
 public:
  template <int Count>
  explicit Quantiser(const OrcQuantParams<Count>& params)
      : mf_(params.mf),
        offsetHigh_(Words::Splat(params.offset >> 16)),
        carryBound_(Words::Splat(0x7FFF - (params.offset & 0xFFFF))),
        shift_(_mm_cvtsi32_si128(params.shift)) {}

  // With an mf of 26214, an offset of 21844 and a shift of 0, a coefficient of -2 has the product
  // 52428. Its high half is 0, but 52428 + 21844 = 74272 passes 65536, so the carry makes the
  // magnitude 1 and the sign makes the level -1.
  ORC_INLINE Words Levels(Words coefs, int first) const {
    const __m128i mf = LoadAligned(mf_ + first);
    const __m128i magnitude = Abs(coefs).v;
    // SSE2 compares 16-bit lanes only as signed numbers, so the low half and its bound are both
    // moved down by 0x8000: 52428 becomes 19660, which exceeds 32767 - 21844 = 10923.
    const Words signedLow = Words{_mm_mullo_epi16(magnitude, mf)} + 0x8000;
    const Words minusCarry = {_mm_cmpgt_epi16(signedLow.v, carryBound_.v)};
    const Words high = Words{_mm_mulhi_epu16(magnitude, mf)} + offsetHigh_ - minusCarry;
    const Words sign = coefs >> 15;
    return Words{_mm_xor_si128(_mm_srl_epi16(high.v, shift_), sign.v)} - sign;
  }

 private:
  const uint16_t* mf_;
  Words offsetHigh_;
  Words carryBound_;
  __m128i shift_;
};

template <int Count>
ORC_INLINE __m128i Dequantise(Words levels, const OrcQuantParams<Count>& params, int first) {
  __m128i low = levels.v;
  const __m128i scale = LoadAligned(&params.scale[first]);
  // The rounding below shifts 1 by scaleShift - 1, so a shift of 0 has to leave here. Otherwise
  // products stay in 32 bits until they are scaled down: with a scaleShift of 2, 30 becomes (30 +
  // 2) >> 2 = 8.
  if (Count == 16 || params.scaleShift == 0) return _mm_mullo_epi16(low, scale);
  __m128i high = _mm_mulhi_epi16(low, scale);
  low = _mm_mullo_epi16(low, scale);
  Interleave<16>(low, high);
  const auto shifted = [&](__m128i products) {
    const __m128i rounding = _mm_set1_epi32(1 << (params.scaleShift - 1));
    return _mm_sra_epi32(_mm_add_epi32(products, rounding), _mm_cvtsi32_si128(params.scaleShift));
  };
  return _mm_packs_epi32(shifted(low), shifted(high));
}

template <int Count, bool Field>
ORC_INLINE void Scan(const int16_t* block, int16_t* levels) {
#pragma GCC unroll 8
  for (int first = 0; first < Count; first += 8) {
    const uint8_t* scan = OrcScanOf<Count>(Field) + first;
    StoreAligned(levels + first, _mm_setr_epi16(block[scan[0]], block[scan[1]], block[scan[2]], block[scan[3]],
                                                block[scan[4]], block[scan[5]], block[scan[6]], block[scan[7]]));
  }
}

// Quantises one column-major block into place `index` of the output.
template <int Count>
ORC_INLINE void QuantiseBlock(const Words* coefs, const Quantiser& quantiser, const OrcQuantParams<Count>& params,
                              const OrcQuantOutput& out, int index) {
  alignas(16) int16_t block[Count];
  int16_t* dequantised = out.coefs + Count * index;
  int16_t* scanned = out.levels + Count * index;
#pragma GCC unroll 8
  for (int first = 0; first < Count; first += 8) {
    const Words levels = quantiser.Levels(coefs[first / 8], first);
    StoreAligned(block + first, levels.v);
    StoreAligned(dequantised + first, Dequantise(levels, params, first));
  }
  out.fieldScan ? Scan<Count, true>(block, scanned) : Scan<Count, false>(block, scanned);
}

// Transforms two 4x4 blocks that lie side by side in `rows`; each comes out in two registers.
ORC_INLINE void OrcXformFwd4x4Pair(Words (&rows)[4], Words (&left)[2], Words (&right)[2]) {
  OrcForwardButterfly(rows);
  Transpose(rows);
  OrcForwardButterfly(rows);
  for (int half = 0; half < 2; ++half) {
    // Each register holds a column of the left block and the same column of the right one. Pairing
    // columns 0 and 1, then 2 and 3, gives each block its coefficients column-major.
    left[half] = rows[2 * half];
    right[half] = rows[2 * half + 1];
    Interleave<64>(left[half].v, right[half].v);
  }
}

// Rows first; the coefficients come out in rows, as the samples went in.
ORC_INLINE void OrcXformFwd8x8(Words (&block)[8]) {
  Transpose(block);
  OrcForwardButterfly(block);
  Transpose(block);
  OrcForwardButterfly(block);
}

// How the samples of one colour component come out of a row.
template <int Bytes>
ORC_INLINE Words LumaRow(const uint8_t* row) {
  return WidenLow(Load<Bytes>(row));
}
ORC_INLINE Words CbRow(const uint8_t* row) { return EvenBytes(Load<16>(row)); }
ORC_INLINE Words CrRow(const uint8_t* row) { return OddBytes(Load<16>(row)); }

template <auto Row, int Rows>
ORC_INLINE void Subtract(const uint8_t* source, Block<const uint8_t> prediction, Words (&rows)[Rows]) {
#pragma GCC unroll 8
  for (int y = 0; y < Rows; ++y) rows[y] = Row(source + y * kMbPixelsPitch) - Row(prediction.Row(y));
}

// Most blocks have no level, so that is found out first, by one comparison.
template <auto Row, int Blocks>
unsigned Quantise4x4(const uint8_t* source, Block<const uint8_t> prediction, const OrcQuantParams<16>& params,
                     const OrcQuantOutput& out) {
  // A single block goes through the pair transform too, so it needs a second place for the unused
  // half.
  Words coefs[AlignUp(Blocks, 2)][2];
#pragma GCC unroll 2
  for (int block = 0; block < Blocks; block += 2) {
    Words rows[4];
    Subtract<Row>(source + 2 * block * kMbPixelsPitch, prediction.At(0, 2 * block), rows);
    OrcXformFwd4x4Pair(rows, coefs[block], coefs[block + 1]);
  }

  int16_t* const dc = out.dc;
  unsigned coded = 0;
#pragma GCC unroll 4
  for (int block = 0; block < Blocks; ++block) {
    if (dc) {
      dc[block] = static_cast<int16_t>(_mm_cvtsi128_si32(coefs[block][0].v));
      // DC is taken out before the zero test, so that it does not set the block's bit and entry 0
      // quantises to 0. It is stored even if the function then returns 0.
      coefs[block][0].v = _mm_and_si128(coefs[block][0].v, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
    }
    // Columns 2 and 3 have the multipliers of columns 0 and 1.
    const Words largest = {_mm_max_epi16(Abs(coefs[block][0]).v, Abs(coefs[block][1]).v)};
    coded |= (_mm_movemask_epi8(_mm_cmpgt_epi16(largest.v, LoadAligned(params.zeroBound))) != 0) << block;
  }
  if (coded == 0) return 0;

  const Quantiser quantiser(params);
  // One block with a level is enough for all of them to be written, those without as zeros.
  for (int block = 0; block < Blocks; ++block) QuantiseBlock(coefs[block], quantiser, params, out, block);
  return coded;
}

unsigned Quantise8x8(const uint8_t* source, Block<const uint8_t> prediction, const OrcQuantParams<64>& params,
                     const OrcQuantOutput& out) {
  Words block[8];
  Subtract<LumaRow<8>>(source, prediction, block);
  OrcXformFwd8x8(block);

  __m128i significant = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int row = 0; row < 8; ++row)
    significant =
        _mm_or_si128(significant, _mm_cmpgt_epi16(Abs(block[row]).v, LoadAligned(&params.zeroBound[8 * row])));
  if (_mm_movemask_epi8(significant) == 0) return 0;

  // The test above could take rows because the tables are symmetric, but the output has to be
  // column-major.
  Transpose(block);
  QuantiseBlock(block, Quantiser(params), params, out, 0);
  return 1;
}

int CoeffCost(const int16_t* levels, int start) {
  // Packing saturates, so a magnitude of 300 becomes 127 and still counts as above 1.
  const __m128i magnitudes = _mm_packs_epi16(Abs({LoadAligned(levels)}).v, Abs({LoadAligned(levels + 8)}).v);
  const auto above = [&](char bound) -> unsigned {
    return _mm_movemask_epi8(_mm_cmpgt_epi8(magnitudes, _mm_set1_epi8(bound))) >> start;
  };
  if (above(1)) return kCoeffCostLarge;
  int cost = 0;
  // Levels 0, 0, 1, 0, 1 give the bits 10100: a run of 2 is charged, three bits are shifted out,
  // and the remaining 10 has a run of 1. Zeros after the last level cost nothing.
  for (unsigned ones = above(0); ones != 0;) {
    const int run = std::countr_zero(ones);
    cost += OrcCoeffCostTable[run];
    ones >>= run + 1;
  }
  return cost;
}

}  // namespace

constinit const OrcForwardKernels kOrcForwardKernelsSse2 = {
    .OrcQuant4x4Block = Quantise4x4<LumaRow<4>, 1>,
    .OrcQuant4x4Blocks = Quantise4x4<LumaRow<8>, 4>,
    .OrcQuantChromaAc = {Quantise4x4<CbRow, 4>, Quantise4x4<CrRow, 4>},
    .OrcQuant8x8 = Quantise8x8,
    .coeffCost = CoeffCost,
};

}  // namespace orcane
