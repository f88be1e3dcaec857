#include <cstdlib>

#include "codecs/mpeg4/kernels/idct.h"
#include "codecs/mpeg4/kernels/lanes_sse2.h"

namespace kestrix::mpeg4 {
namespace {

using namespace sse2;
using Rows = std::array<Lanes, kBlockSize>;

struct LaneArithmetic {
  // The high half of x * 2k, rounded by the top bit of the low half. Where 2k wraps in 16 bits, x makes up for it.
  template <int kFactor>
  static Lanes Times(Lanes x) {
    const Lanes factor = 2 * kFactor;
    const Lanes product = Lanes(_mm_mulhi_epi16(x.bits, factor.bits)) - ((x * factor) >> 15);
    return 2 * kFactor > INT16_MAX ? product + x : 2 * kFactor < INT16_MIN ? product - x : product;
  }
};

// No intermediate value exceeds 16 sqrt(2) times the sum of the coefficients' magnitudes, with the DC at half weight.
bool FitsLanes(const Rows& rows, int dc) {
  constexpr int kMaxSum = 1440;
  Lanes magnitudes = 0;
  for (const Lanes& row : rows) magnitudes = magnitudes + Abs(row);
  __m128i sum = _mm_madd_epi16(magnitudes.bits, Lanes(1).bits);
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
  sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
  return _mm_cvtsi128_si32(sum) - std::abs(dc) / 2 <= kMaxSum;
}

}  // namespace

void MPEG4Core_IDCTTangent_SSE2(const BlockValues& coefficients, int rowLimit, BlockValues& residual) {
  Rows rows;
  for (int v = 0; v < kBlockSize; ++v) rows[v] = Load16(&coefficients[v * kBlockSize]);
  if (!FitsLanes(rows, coefficients[0])) [[unlikely]]
    return MPEG4Core_IDCTTangent(coefficients, rowLimit, residual);

  // From here each lane holds a row; the multiplication prescales it, or drops it.
  Transpose(rows);
  const Lanes prescale = (Lanes(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)) < rowLimit + 1) & (1 << kTangentPrescaleBits);
  for (Lanes& row : rows) row = row * prescale;
  rows = TangentStep<LaneArithmetic>(rows);

  Transpose(rows);
  rows = TangentStep<LaneArithmetic>(rows);
  for (int y = 0; y < kBlockSize; ++y)
    Store16(&residual[y * kBlockSize], ((rows[y] + (1 << (kTangentOutputBits - 1))) >> kTangentOutputBits).bits);
}

}  // namespace kestrix::mpeg4
