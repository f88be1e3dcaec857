/*
 * Plain per-sample loops store, add, predict and output samples, and a constant table joins them
 * with the portable deblocking filters and tangent transform. Callers reach them through the
 * table's function pointers, so another table with the same results can take its place.
 * Reconstructed samples are clipped to 0..255, while output rows get the narrower output range.
 */
#include "codecs/mpeg4/kernels/kernels.h"

#include "codecs/mpeg4/kernels/deblock.h"
#include "codecs/mpeg4/kernels/idct.h"

namespace kestrix::mpeg4 {
namespace {

void MPEG4Core_StoreClippedBlock(Area destination, const BlockValues& samples) {
  for (int y = 0; y < kBlockSize; ++y)
    for (int x = 0; x < kBlockSize; ++x) destination.Row(y)[x] = ClipSample(samples[y * kBlockSize + x]);
}

void MPEG4Core_AddResidualBlock(Area destination, const BlockValues& residual) {
  for (int y = 0; y < kBlockSize; ++y) {
    uint8_t* row = destination.Row(y);
    // The sum is an int, so it is exact before clipping.
    for (int x = 0; x < kBlockSize; ++x) row[x] = ClipSample(row[x] + residual[y * kBlockSize + x]);
  }
}

// ISO/IEC 14496-2 7.6.2.1. Counting a sample twice where a fraction is 0 makes one formula of the four.
template <int kSize>
void MPEG4Core_PredictBlockHalfpel(Area destination, const uint8_t* reference, Fraction fraction) {
  for (int y = 0; y < kSize; ++y) {
    const uint8_t* upper = reference + y * destination.stride;
    const uint8_t* lower = upper + fraction.y * destination.stride;
    for (int x = 0; x < kSize; ++x) {
      const int sum = upper[x] + upper[x + fraction.x] + lower[x] + lower[x + fraction.x];
      // Between 10 and 13 with fraction.x alone set, the sum is 46: rounding 0 gives 48 >> 2 = 12,
      // rounding 1 gives 47 >> 2 = 11.
      destination.Row(y)[x] = static_cast<uint8_t>((sum + 2 - fraction.rounding) >> 2);
    }
  }
}

void WriteRows2vuy(Area destination, const RowPair& rows) {
  const auto limit = [](uint8_t sample) { return std::clamp(sample, kMinOutputSample, kMaxOutputSample); };
  WriteMappedRows2vuy(destination, rows, limit, limit);
}

}  // namespace

constinit const Kernels kKernels_C = {
    .idctTangent = MPEG4Core_IDCTTangent,
    .storeClippedBlock = MPEG4Core_StoreClippedBlock,
    .addResidualBlock = MPEG4Core_AddResidualBlock,
    .predictBlockHalfpel = MPEG4Core_PredictBlockHalfpel<kBlockSize>,
    .predictMacroblockHalfpel = MPEG4Core_PredictBlockHalfpel<kMbSize>,
    .deblockTopEdge = DeblockTopEdge,
    .deblockLeftEdge = DeblockLeftEdge,
    .writeRows2vuy = WriteRows2vuy,
};

}  // namespace kestrix::mpeg4
