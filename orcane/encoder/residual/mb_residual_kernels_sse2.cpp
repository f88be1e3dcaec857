/*
 * Subtracts and adds residuals a row of sixteen samples at a time with SSE2, behind the same table
 * layout as the scalar kernels. Pixels are widened to 16 bits so that differences keep their sign,
 * and sums are packed back into bytes. The pointers must be 16-byte aligned, and the step from row
 * to row keeps them so.
 */
#include "orcane/common/dsp/sse2.h"
#include "orcane/encoder/residual/mb_residual_kernels.h"

namespace orcane {
namespace {

using namespace sse2;

// A row of 16 samples is two registers of residual values.
template <int Rows>
void OrcMcSubResidual_SSE2(const uint8_t* source, const uint8_t* prediction, int16_t* residual) {
  for (int row = 0; row < Rows; ++row, source += 16, prediction += 16, residual += 16) {
    const __m128i s = LoadAligned(source), p = LoadAligned(prediction);
    StoreAligned(residual, (WidenLow(s) - WidenLow(p)).v);
    StoreAligned(residual + 8, (WidenHigh(s) - WidenHigh(p)).v);
  }
}

template <int Rows>
void OrcMcAddResidual_SSE2(uint8_t* pixels, const int16_t* residual) {
  for (int row = 0; row < Rows; ++row, pixels += 16, residual += 16) {
    const __m128i p = LoadAligned(pixels);
    // Both halves of the row are already in `p` when this store overwrites it.
    StoreAligned(pixels, PackPixels(WidenLow(p) + Words{LoadAligned(residual)},
                                    WidenHigh(p) + Words{LoadAligned(residual + 8)}));
  }
}

}  // namespace

const OrcMcResidualKernels kOrcMcResidualKernels_SSE2 = {
    .OrcMcSubResidual = {OrcMcSubResidual_SSE2<16>, OrcMcSubResidual_SSE2<8>},
    .OrcMcAddResidual = {OrcMcAddResidual_SSE2<16>, OrcMcAddResidual_SSE2<8>},
};

}  // namespace orcane
