/*
 * Does the work of the portable kernels on whole rows, with the same butterflies applied to
 * registers of eight 16-bit lanes. Coefficients are loaded as columns, transformed and transposed
 * into rows of residuals, then added to the widened prediction and packed back with clipping. Two
 * 4x4 blocks can share the registers, one in each half, which the pair and chroma kernels use. The
 * DC kernels need no transform and stay in bytes.
 */
#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/common/dsp/sse2.h"

namespace orcane {
namespace {

using namespace sse2;

// (x + 32) >> 6, where a conforming stream's 32736..32767 would wrap (H.264 8.5.12.2). The sum saturates instead:
// 511 in place of 512 still lifts any prediction to 255.
ORC_INLINE Words OrcXformRoundShift6(Words x) { return Words{_mm_adds_epi16(x.v, _mm_set1_epi16(32))} >> 6; }

// From columns of coefficients to rows of residuals.
template <int N>
ORC_INLINE void Transform(Words (&m)[N]) {
  // Each register holds a column, so this first butterfly combines columns and is the horizontal
  // pass. After the transpose each register holds a row, and the same code becomes the vertical
  // pass.
  OrcInverseButterfly(m);
  Transpose(m);
  OrcInverseButterfly(m);
  for (Words& row : m) row = OrcXformRoundShift6(row);
}

// The residuals of two blocks side by side.
ORC_INLINE void TransformPair(const int16_t* coefs, Words (&rows)[4]) {
  for (int i = 0; i < 2; ++i) {
    rows[2 * i] = {Load<16>(coefs + 8 * i)};
    rows[2 * i + 1] = {Load<16>(coefs + 16 + 8 * i)};
    // One load brings two columns of a block. Pairing the 64-bit halves leaves column 2i of both
    // blocks in one register and column 2i + 1 in the next, as the two-matrix Transpose needs.
    Interleave<64>(rows[2 * i].v, rows[2 * i + 1].v);
  }
  Transform(rows);
}

template <int kWidth, int kRows>
ORC_INLINE void AddRows(Block<uint8_t> dst, const Words (&rows)[kRows]) {
  for (int y = 0; y < kRows; ++y) {
    const Words sum = WidenLow(Load<kWidth>(dst.Row(y))) + rows[y];
    Store<kWidth>(dst.Row(y), PackPixels(sum, sum));
  }
}

// The squares of the first `kWidth` differences of each row are summed; a 4-wide block's others are not its own.
template <int kWidth, int kRows>
ORC_INLINE uint32_t AddRowsMeasured(Block<uint8_t> dst, const Words (&rows)[kRows], Block<const uint8_t> source) {
  __m128i sums = _mm_setzero_si128();
  for (int y = 0; y < kRows; ++y) {
    const Words prediction = WidenLow(Load<kWidth>(dst.Row(y)));
    const Words difference = WidenLow(Load<kWidth>(source.Row(y))) - prediction - rows[y];
    // Each 32-bit lane gains two neighbouring squares. Two squares of -32768 make 2^31, which is
    // still right modulo 2^32, so the total matches the portable kernel's unsigned sum.
    sums = _mm_add_epi32(sums, _mm_madd_epi16(difference.v, difference.v));
    const Words sum = prediction + rows[y];
    Store<kWidth>(dst.Row(y), PackPixels(sum, sum));
  }
  if constexpr (kWidth == 4) sums = _mm_move_epi64(sums);
  // Folds the upper half onto the lower, then the second lane onto the first.
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4e));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xb1))));
}

ORC_INLINE void Transform4x4(const int16_t* coefs, Words (&m)[4]) {
  for (int x = 0; x < 4; ++x) m[x] = {Load<8>(coefs + 4 * x)};
  Transform(m);
}

ORC_INLINE void Transform8x8(const int16_t* coefs, Words (&m)[8]) {
  for (int x = 0; x < 8; ++x) m[x] = {Load<16>(coefs + 8 * x)};
  Transform(m);
}

void Add4x4(Block<uint8_t> dst, const int16_t* coefs) {
  Words m[4];
  Transform4x4(coefs, m);
  AddRows<4>(dst, m);
}

uint32_t AddMeasured4x4(Block<uint8_t> dst, const int16_t* coefs, Block<const uint8_t> source) {
  Words m[4];
  Transform4x4(coefs, m);
  return AddRowsMeasured<4>(dst, m, source);
}

void Add4x4Pair(Block<uint8_t> dst, const int16_t* coefs) {
  Words rows[4];
  TransformPair(coefs, rows);
  AddRows<8>(dst, rows);
}

void Add8x8(Block<uint8_t> dst, const int16_t* coefs) {
  Words m[8];
  Transform8x8(coefs, m);
  AddRows<8>(dst, m);
}

uint32_t AddMeasured8x8(Block<uint8_t> dst, const int16_t* coefs, Block<const uint8_t> source) {
  Words m[8];
  Transform8x8(coefs, m);
  return AddRowsMeasured<8>(dst, m, source);
}

void AddChroma(Block<uint8_t> dst, const int16_t* coefs) {
  for (int half = 0; half < 2; ++half, coefs += 32, dst = dst.At(0, 4)) {
    Words cb[4], cr[4];
    TransformPair(coefs, cb);
    TransformPair(coefs + 64, cr);
    for (int y = 0; y < 4; ++y) {
      // From here the names no longer fit: cb[y] holds the CbCr pairs of the left four columns and
      // cr[y] those of the right four, matching the two halves of the prediction row.
      Interleave<16>(cb[y].v, cr[y].v);
      const __m128i prediction = Load<16>(dst.Row(y));
      Store<16>(dst.Row(y), PackPixels(WidenLow(prediction) + cb[y], WidenHigh(prediction) + cr[y]));
    }
  }
}

// Adds the same sixteen DC values to each of four rows, without leaving bytes.
ORC_INLINE void AddDcRows(Block<uint8_t> dst, __m128i left, __m128i right) {
  const Words low = OrcXformRoundShift6({left}), high = OrcXformRoundShift6({right}), zero = Words::Splat(0);
  // Packing clips negatives to 0, so at each byte at least one of the two is zero. A residual of
  // -20 gives up 0 and down 20, and a sample of 15 ends at 0. Clipping the size to 255 loses
  // nothing, as that already spans the whole pixel range.
  const __m128i up = PackPixels(low, high), down = PackPixels(zero - low, zero - high);
  for (int y = 0; y < 4; ++y) Store<16>(dst.Row(y), _mm_subs_epu8(_mm_adds_epu8(Load<16>(dst.Row(y)), up), down));
}

void Add16x16Dc(Block<uint8_t> dst, const int16_t* dc) {
  for (int y = 0; y < 16; y += 4) {
    // Doubling twice repeats each of the four values over four lanes, the width of its block.
    const __m128i values = Load<8>(dc + y), doubled = _mm_unpacklo_epi16(values, values);
    AddDcRows(dst.At(0, y), _mm_unpacklo_epi32(doubled, doubled), _mm_unpackhi_epi32(doubled, doubled));
  }
}

void AddChromaDc(Block<uint8_t> dst, const int16_t* dc) {
  // Each 32-bit element is the Cb and Cr value of one block, so a shuffle that repeats it fills
  // that block's four pixel pairs.
  const __m128i pairs = _mm_unpacklo_epi16(Load<8>(dc), Load<8>(dc + 4));
  AddDcRows(dst, _mm_shuffle_epi32(pairs, 0x00), _mm_shuffle_epi32(pairs, 0x55));
  AddDcRows(dst.At(0, 4), _mm_shuffle_epi32(pairs, 0xaa), _mm_shuffle_epi32(pairs, 0xff));
}

}  // namespace

constinit const OrcInverseTransformKernels kOrcInverseTransformKernelsSse2 = {
    Add4x4, Add4x4Pair, Add8x8, Add16x16Dc, AddChroma, AddChromaDc, AddMeasured4x4, AddMeasured8x8};

}  // namespace orcane
