/*
 * Measures 8-bit samples with SSE2 for the pre-analysis: block means, variances and deviations,
 * absolute differences, texture scores and row sums. Small helpers widen bytes to 16 bits and add
 * lanes together; the kernels gather totals in vectors and reduce them to integers at the end.
 * They share no state and are reached through one constant table, which OrcPreKernelsSse2 hands
 * out.
 */
#include <emmintrin.h>

#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/measure_kernels.h"

namespace orcane {
namespace {

// The address must be 16-byte aligned, as the aligned load faults otherwise. That binds the rows
// given to the kernels too.
__m128i Load(const uint8_t* samples) { return _mm_load_si128(reinterpret_cast<const __m128i*>(samples)); }

__m128i EvenBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0xFF)); }
__m128i OddBytes(__m128i v) { return _mm_srli_epi16(v, 8); }

// The sums of the two groups of eight bytes.
__m128i SumBytes(__m128i v) { return _mm_sad_epu8(v, _mm_setzero_si128()); }

// In each 32-bit lane, the sum of the products of its four bytes.
__m128i SumProducts(__m128i a, __m128i b) {
  // Bytes widened to 16 bits stay positive in the signed multiply, and one call adds at most 4 *
  // 255 * 255 = 260100 to a lane.
  return _mm_add_epi32(_mm_madd_epi16(EvenBytes(a), EvenBytes(b)), _mm_madd_epi16(OddBytes(a), OddBytes(b)));
}

uint32_t LowHalf(__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }
uint32_t HighHalf(__m128i v) { return LowHalf(_mm_unpackhi_epi64(v, v)); }
uint32_t BothHalves(__m128i v) { return LowHalf(v) + HighHalf(v); }
// Only the low 32 bits of the two halves hold a full sum afterwards. The upper lanes keep their
// old values, which LowHalf and HighHalf do not read.
__m128i FoldLanesIntoHalves(__m128i v) { return _mm_add_epi32(v, _mm_srli_epi64(v, 32)); }
uint32_t AllLanes(__m128i v) { return BothHalves(FoldLanesIntoHalves(v)); }

// The sums over a strip of 16 x 4 samples, one 4x4 block in each 32-bit lane.
struct StripSums {
  __m128i sum;
  __m128i sumOfSquares;
};

StripSums SumStrip(Block<const uint8_t> strip) {
  __m128i pairs = _mm_setzero_si128();
  __m128i squares = _mm_setzero_si128();
  for (int y = 0; y < 4; ++y) {
    const __m128i row = Load(strip.Row(y));
    // A 16-bit lane takes eight samples over the four rows, at most 8 * 255 = 2040, so it cannot
    // overflow.
    pairs = _mm_add_epi16(pairs, _mm_add_epi16(EvenBytes(row), OddBytes(row)));
    squares = _mm_add_epi32(squares, SumProducts(row, row));
  }
  return {_mm_madd_epi16(pairs, _mm_set1_epi16(1)), squares};
}

// Divides by the 16 samples of a block and rounds halves up: a total of 40 gives (40 + 8) >> 4 =
// 3.
__m128i PerSample4x4(__m128i totals) { return _mm_srli_epi32(_mm_add_epi32(totals, _mm_set1_epi32(8)), 4); }

__m128i StripDeviation(Block<const uint8_t> strip, __m128i means) {
  // Spreads the mean over the four bytes of its lane: 0x12 becomes 0x1212, then 0x12121212. The
  // mean must fit a byte, and the largest is (4080 + 8) >> 4 = 255.
  const __m128i doubled = _mm_or_si128(means, _mm_slli_epi32(means, 8));
  const __m128i meanOfEachSample = _mm_or_si128(doubled, _mm_slli_epi32(doubled, 16));
  __m128i deviation = _mm_setzero_si128();
  for (int y = 0; y < 4; ++y) deviation = _mm_add_epi32(deviation, _mm_sad_epu8(Load(strip.Row(y)), meanOfEachSample));
  return deviation;
}

OrcPreMbMeasure MeasureMb(Block<const uint8_t> mb) {
  OrcPreMbMeasure measure;
  __m128i deviation = _mm_setzero_si128();
  __m128i sumOfMeans = _mm_setzero_si128();
  for (int half = 0; half < 2; ++half) {
    __m128i sum = _mm_setzero_si128();
    __m128i sumOfSquares = _mm_setzero_si128();
    for (int y = 8 * half; y < 8 * half + 8; y += 4) {
      const StripSums strip = SumStrip(mb.At(0, y));
      const __m128i means = PerSample4x4(strip.sum);
      deviation = _mm_add_epi32(deviation, StripDeviation(mb.At(0, y), means));
      sumOfMeans = _mm_add_epi32(sumOfMeans, means);
      sum = _mm_add_epi32(sum, strip.sum);
      sumOfSquares = _mm_add_epi32(sumOfSquares, strip.sumOfSquares);
    }
    // Lanes 0 and 1 belong to the left 8x8 block, lanes 2 and 3 to the right one, so the fold
    // turns the 4x4 sums of two strips into the totals of both.
    sum = FoldLanesIntoHalves(sum);
    sumOfSquares = FoldLanesIntoHalves(sumOfSquares);
    const OrcPreBlockSums<8> blocks[2] = {{LowHalf(sum), LowHalf(sumOfSquares)},
                                          {HighHalf(sum), HighHalf(sumOfSquares)}};
    for (int side = 0; side < 2; ++side) {
      measure.mean8x8[2 * half + side] = static_cast<uint8_t>(blocks[side].Mean());
      measure.variance8x8[2 * half + side] = blocks[side].VarianceAboutRoundedMean();
    }
  }
  measure.absDev = BothHalves(deviation);
  // Averages sixteen means that are already rounded, so it can differ from the mean of the
  // samples: eight blocks summing to 8 and eight to 0 give (8 + 8) >> 4 = 1, though the samples
  // average 0.25.
  measure.mean = static_cast<uint8_t>((AllLanes(sumOfMeans) + 8) >> 4);
  return measure;
}

// The variances of the four 4x4 blocks side by side in a strip of four rows.
__m128i OrcRcBlockMeasure4x4Row_SSE2(Block<const uint8_t> strip) {
  const StripSums sums = SumStrip(strip);
  // The squared deviations from m are sumOfSquares + m * (16 m - 2 sum), and both factors fit 16 bits.
  const __m128i means = PerSample4x4(sums.sum);
  // For eight samples of 2 and eight of 3 the sum is 40, the squares 104 and m is 3. The factor is
  // 48 - 80 = -32, and 104 + 3 * -32 = 8, the eight deviations of 1.
  const __m128i factor = _mm_sub_epi16(_mm_slli_epi16(means, 4), _mm_slli_epi16(sums.sum, 1));
  return PerSample4x4(_mm_add_epi32(sums.sumOfSquares, _mm_madd_epi16(means, factor)));
}

std::array<uint32_t, 16> OrcRcBlockMeasure4x4_SSE2(Block<const uint8_t> mb) {
  std::array<uint32_t, 16> variances;
  for (int y = 0; y < kMbSize; y += 4) {
    // A strip has four rows and four blocks, so y is also the index of its first block. The array
    // need not be 16-byte aligned, hence the unaligned store.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&variances[y]), OrcRcBlockMeasure4x4Row_SSE2(mb.At(0, y)));
  }
  return variances;
}

uint32_t SadMb(Block<const uint8_t> a, Block<const uint8_t> b) {
  __m128i sad = _mm_setzero_si128();
  for (int y = 0; y < kMbSize; ++y) sad = _mm_add_epi32(sad, _mm_sad_epu8(Load(a.Row(y)), Load(b.Row(y))));
  return BothHalves(sad);
}

// The eight path samples of two rows of 16-bit samples: the left block's in the low half, the right one's above.
__m128i PathOfRowPair(__m128i upper, __m128i lower) {
  // The path zigzags in pairs: two samples of the upper row, the two beneath them, then the next
  // two of the upper row. Samples are at most 255, so the packing does not saturate.
  return _mm_packus_epi16(_mm_unpacklo_epi32(upper, lower), _mm_unpackhi_epi32(upper, lower));
}

template <bool Halved>
__m128i StepWeights(__m128i from, __m128i to) {
  __m128i down = _mm_subs_epu8(from, to);
  const __m128i up = _mm_subs_epu8(to, from);
  // Halving rounds toward minus infinity, so a step down loses its odd level and a step up keeps it.
  if (Halved) down = _mm_subs_epu8(down, _mm_set1_epi8(1));
  // One of the two saturated differences is zero, so the OR is the size of the step. When halved,
  // 3 down has become 2 and averages to 1, while 3 up averages to 2.
  __m128i size = _mm_or_si128(down, up);
  if (Halved) size = _mm_avg_epu8(size, _mm_setzero_si128());

  // The comparisons below are signed, so sizes above 127 would look negative. A cap of 7 prevents
  // that and still lies above both limits, 3 and 6.
  size = _mm_min_epu8(size, _mm_set1_epi8(7));
  const auto extraAbove = [&size](int limit) {
    const auto extra = static_cast<char>(OrcPreStepWeight(limit + 1) - OrcPreStepWeight(limit));
    return _mm_and_si128(_mm_cmpgt_epi8(size, _mm_set1_epi8(static_cast<char>(limit))), _mm_set1_epi8(extra));
  };
  return _mm_add_epi8(_mm_min_epu8(size, _mm_set1_epi8(1)), _mm_add_epi8(extraAbove(3), extraAbove(6)));
}

// The textures of two 8x8 blocks side by side, through the columns that Pick takes.
template <__m128i Pick(__m128i), bool Halved>
__m128i PathTextures(Block<const uint8_t> blocks) {
  const auto rowPair = [blocks](int y) {
    return PathOfRowPair(Pick(Load(blocks.Row(y))), Pick(Load(blocks.Row(y + 1))));
  };
  __m128i textures = _mm_setzero_si128();
  __m128i path = rowPair(0);
  for (int y = 2; y <= 8; y += 2) {
    // The path ends with a step from its last sample to itself.
    const __m128i onward = y < 8 ? rowPair(y) : _mm_srli_epi64(path, 56);
    // Pairs each sample with its successor: the path moves down one byte, and the first sample of
    // the next row pair fills the gap at the top.
    const __m128i next = _mm_or_si128(_mm_srli_epi64(path, 8), _mm_slli_epi64(onward, 56));
    textures = _mm_add_epi32(textures, SumBytes(StepWeights<Halved>(path, next)));
    path = onward;
  }
  return textures;
}

std::array<uint32_t, 4> OrcPreTexture8x8_SSE2(Block<const uint8_t> mb) {
  const __m128i top = PathTextures<EvenBytes, false>(mb);
  const __m128i bottom = PathTextures<EvenBytes, false>(mb.At(0, 8));
  return {LowHalf(top), HighHalf(top), LowHalf(bottom), HighHalf(bottom)};
}

std::array<uint32_t, 2> ChromaTexture(Block<const uint8_t> cbcr) {
  return {BothHalves(PathTextures<EvenBytes, true>(cbcr)), BothHalves(PathTextures<OddBytes, true>(cbcr))};
}

std::array<uint32_t, 2> SumChromaRow(const uint8_t* cbcr, int bytes) {
  __m128i both = _mm_setzero_si128();
  __m128i cb = _mm_setzero_si128();
  for (int x = 0; x < bytes; x += 16) {
    const __m128i samples = Load(cbcr + x);
    both = _mm_add_epi32(both, SumBytes(samples));
    cb = _mm_add_epi32(cb, SumBytes(EvenBytes(samples)));
  }
  // Cb lies in the even bytes, so Cr is what remains of the whole sum. Groups of 16 bytes are
  // added whole, so `bytes` must be a multiple of 16.
  return {BothHalves(cb), BothHalves(both) - BothHalves(cb)};
}

OrcPreProductSums SumProductsRow(const uint8_t* x, const uint8_t* y, int width) {
  __m128i sumX = _mm_setzero_si128(), sumY = sumX, sumXX = sumX, sumYY = sumX, sumXY = sumX;
  const auto add = [&](__m128i a, __m128i b) {
    sumX = _mm_add_epi32(sumX, SumBytes(a));
    sumY = _mm_add_epi32(sumY, SumBytes(b));
    sumXX = _mm_add_epi32(sumXX, SumProducts(a, a));
    sumYY = _mm_add_epi32(sumYY, SumProducts(b, b));
    sumXY = _mm_add_epi32(sumXY, SumProducts(a, b));
  };
  int i = 0;
  for (; i + 16 <= width; i += 16) add(Load(x + i), Load(y + i));
  if (i < width) {
    const __m128i columns = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Zeroes the columns past the width: for a width of 20 the second load keeps columns 0 to 3.
    // The row must still be readable up to the next multiple of 16.
    const __m128i inside = _mm_cmplt_epi8(columns, _mm_set1_epi8(static_cast<char>(width - i)));
    add(_mm_and_si128(Load(x + i), inside), _mm_and_si128(Load(y + i), inside));
  }
  return {BothHalves(sumX), BothHalves(sumY), AllLanes(sumXX), AllLanes(sumYY), AllLanes(sumXY)};
}

// The entries are matched to the members of OrcPreKernels by position, so their order matters.
constexpr OrcPreKernels kSse2 = {
    MeasureMb, OrcRcBlockMeasure4x4_SSE2, SadMb, OrcPreTexture8x8_SSE2, ChromaTexture, SumChromaRow, SumProductsRow};

}  // namespace

const OrcPreKernels& OrcPreKernelsSse2() { return kSse2; }

}  // namespace orcane
