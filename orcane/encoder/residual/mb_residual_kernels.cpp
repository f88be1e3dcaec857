/*
 * Portable residual subtraction and addition, each one flat loop over a plane since its rows have
 * no gaps, gathered in a table with versions for 16 and for 8 rows.
 */
#include "orcane/encoder/residual/mb_residual_kernels.h"

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

constexpr int kRowValues = 16;

template <int Rows>
void OrcMcSubResidual_C(const uint8_t* source, const uint8_t* prediction, int16_t* residual) {
  for (int i = 0; i < Rows * kRowValues; ++i) residual[i] = static_cast<int16_t>(source[i] - prediction[i]);
}

template <int Rows>
void OrcMcAddResidual_C(uint8_t* pixels, const int16_t* residual) {
  // The cast wraps before the clipping: 200 + 32767 becomes -32569 and gives 0, not 255.
  for (int i = 0; i < Rows * kRowValues; ++i) pixels[i] = ClipPixel(static_cast<int16_t>(pixels[i] + residual[i]));
}

}  // namespace

const OrcMcResidualKernels kOrcMcResidualKernels_C = {
    .OrcMcSubResidual = {OrcMcSubResidual_C<16>, OrcMcSubResidual_C<8>},
    .OrcMcAddResidual = {OrcMcAddResidual_C<16>, OrcMcAddResidual_C<8>},
};

}  // namespace orcane
