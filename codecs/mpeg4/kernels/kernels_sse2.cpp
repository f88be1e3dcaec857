/*
 * Whole rows of eight or sixteen samples are handled at once here, with results that must equal
 * the portable kernels' bit for bit, because callers see just a table of function pointers.
 * Samples are widened to 16-bit lanes where a sum can exceed a byte, and the saturating pack that
 * narrows them again does the clipping. The table also takes in the SSE2 deblocking filters and
 * tangent transform.
 */
#include "codecs/mpeg4/kernels/deblock.h"
#include "codecs/mpeg4/kernels/idct.h"
#include "codecs/mpeg4/kernels/kernels.h"
#include "codecs/mpeg4/kernels/lanes_sse2.h"

namespace kestrix::mpeg4 {
namespace {

using namespace sse2;

void MPEG4Core_StoreClippedBlock_SSE2(Area destination, const BlockValues& samples) {
  for (int y = 0; y < kBlockSize; ++y) StoreSamples(destination.Row(y), Load16(&samples[y * kBlockSize]));
}

void MPEG4Core_AddResidualBlock_SSE2(Area destination, const BlockValues& residual) {
  for (int y = 0; y < kBlockSize; ++y) {
    uint8_t* row = destination.Row(y);
    // The addition has to saturate: a residual near 32767 plus a sample would wrap to a negative
    // value and be stored as 0 instead of 255.
    StoreSamples(row, _mm_adds_epi16(LoadSamples(row).bits, Load16(&residual[y * kBlockSize])));
  }
}

// pavgb rounds up; `down` is 1 in every byte that is to be rounded down instead.
__m128i Average(__m128i a, __m128i b, __m128i down) {
  // The lowest bit of a ^ b is set when the sum is odd, which is when pavgb has rounded up. For 10
  // and 13 it gives 12, and a `down` of 1 makes that 11.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), down));
}

template <int kSize>
void MPEG4Core_PredictBlockHalfpel_SSE2(Area destination, const uint8_t* reference, Fraction fraction) {
  const ptrdiff_t stride = destination.stride;
  const auto load = [&](int y, ptrdiff_t offset) {
    return (kSize == kMbSize ? Load16 : Load8)(reference + y * stride + offset);
  };
  const auto store = [&](int y, __m128i row) { (kSize == kMbSize ? Store16 : Store8)(destination.Row(y), row); };

  if (!(fraction.x & fraction.y)) {
    // A whole-sample vector averages each sample with itself, which is cheaper than a mispredicted branch.
    const ptrdiff_t other = fraction.x + fraction.y * stride;
    const __m128i down = _mm_set1_epi8(static_cast<char>(fraction.rounding));
    for (int y = 0; y < kSize; ++y) store(y, Average(load(y, 0), load(y, other), down));
    return;
  }

  // With both fractions set, two byte averages in a row would round twice: 0, 1, 0, 0 would give
  // 1, where the formula gives (1 + 2) >> 2 = 0. Hence the full sums in 16 bits.
  const auto sumsOfPairs = [&](int y) {
    const __m128i left = load(y, 0), right = load(y, 1);
    return std::array{WidenLow(left) + WidenLow(right), WidenHigh(left) + WidenHigh(right)};
  };
  const Lanes bias = 2 - fraction.rounding;
  auto upper = sumsOfPairs(0);
  for (int y = 0; y < kSize; ++y) {
    const auto lower = sumsOfPairs(y + 1);
    const Lanes low = (upper[0] + lower[0] + bias) >> 2;
    // Store8 ignores the upper half, so for blocks of eight any value will do there.
    const Lanes high = kSize == kMbSize ? (upper[1] + lower[1] + bias) >> 2 : low;
    store(y, _mm_packus_epi16(low.bits, high.bits));
    // The lower row's sums serve as the next row's upper ones, so a row is loaded and added once.
    upper = lower;
  }
}

__m128i LimitToOutputRange(__m128i samples) {
  const __m128i raised = _mm_max_epu8(samples, _mm_set1_epi8(kMinOutputSample));
  return _mm_min_epu8(raised, _mm_set1_epi8(static_cast<char>(kMaxOutputSample)));
}

void WriteRows2vuy(Area destination, const RowPair& source) {
  const RowPair rows = source;  // The stores could alias the original.
  for (int x = 0; x < rows.width; x += kMbSize) {
    // Eight Cb and eight Cr samples interleave into the chroma for sixteen pixels, which both luma
    // rows share.
    const __m128i chroma = LimitToOutputRange(_mm_unpacklo_epi8(Load8(rows.cb + x / 2), Load8(rows.cr + x / 2)));
    for (int y = 0; y < 2; ++y) {
      const __m128i luma = LimitToOutputRange(Load16(rows.luma[y] + x));
      // Sixteen pixels take 32 bytes, two for each pixel, hence the offset of 2 * x and the second
      // store 16 bytes on.
      Store16(destination.Row(y) + 2 * x, _mm_unpacklo_epi8(chroma, luma));
      Store16(destination.Row(y) + 2 * x + kMbSize, _mm_unpackhi_epi8(chroma, luma));
    }
  }
}

}  // namespace

constinit const Kernels kKernels_SSE2 = {
    .idctTangent = MPEG4Core_IDCTTangent_SSE2,
    .storeClippedBlock = MPEG4Core_StoreClippedBlock_SSE2,
    .addResidualBlock = MPEG4Core_AddResidualBlock_SSE2,
    .predictBlockHalfpel = MPEG4Core_PredictBlockHalfpel_SSE2<kBlockSize>,
    .predictMacroblockHalfpel = MPEG4Core_PredictBlockHalfpel_SSE2<kMbSize>,
    .deblockTopEdge = DeblockTopEdge_SSE2,
    .deblockLeftEdge = DeblockLeftEdge_SSE2,
    .writeRows2vuy = WriteRows2vuy,
};

}  // namespace kestrix::mpeg4
