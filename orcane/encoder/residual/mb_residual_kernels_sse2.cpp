#include "orcane/common/dsp/sse2.h"
#include "orcane/encoder/residual/mb_residual_kernels.h"

namespace orcane {
namespace {

using namespace sse2;

// A row of 16 samples is two registers of residual values.
template <int Rows>
void OrcMcSubResidual_SSE2(const uint8_t* source, const uint8_t* prediction, int16_t* residual) {
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < Rows; ++row, source += 16, prediction += 16, residual += 16) {
    const __m128i s = LoadAligned(source), p = LoadAligned(prediction);
    StoreAligned(residual, _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(p, zero)));
    StoreAligned(residual + 8, _mm_sub_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(p, zero)));
  }
}

template <int Rows>
void OrcMcAddResidual_SSE2(uint8_t* pixels, const int16_t* residual) {
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < Rows; ++row, pixels += 16, residual += 16) {
    const __m128i p = LoadAligned(pixels);
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(p, zero), LoadAligned(residual));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(p, zero), LoadAligned(residual + 8));
    StoreAligned(pixels, _mm_packus_epi16(low, high));
  }
}

}  // namespace

const OrcMcResidualKernels kOrcMcResidualKernels_SSE2 = {
    .OrcMcSubResidual = {OrcMcSubResidual_SSE2<16>, OrcMcSubResidual_SSE2<8>},
    .OrcMcAddResidual = {OrcMcAddResidual_SSE2<16>, OrcMcAddResidual_SSE2<8>},
};

}  // namespace orcane
