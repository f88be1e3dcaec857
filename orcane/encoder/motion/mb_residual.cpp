/*
 * Turns a macroblock's prediction into its difference from the source, or adds a residual back to
 * it, through kernels picked by `simd`. The combined calls always predict first, because
 * subtracting, adding and summing work on the samples that the prediction left in its buffer.
 */
#include "orcane/encoder/motion/mb_residual.h"

#include <numeric>

#include "orcane/encoder/residual/mb_residual_kernels.h"

namespace orcane {
namespace {

// The uint32_t start value makes the whole sum unsigned 32-bit. A difference of two 8-bit samples
// has a square of at most 255 * 255 = 65025, and 66051 of those still fit.
uint32_t SumOfSquares(std::span<const int16_t> values) {
  return std::inner_product(values.begin(), values.end(), values.begin(), uint32_t{0});
}

}  // namespace

void OrcMcSubResidual(OrcSimd simd, const OrcMbPixels& source, const OrcMbPixels& prediction, OrcMbResidual& residual) {
  const OrcMcResidualKernels& kernels = OrcMcResidualKernelsFor(simd);
  kernels.OrcMcSubResidual[kOrcResidualLuma](source.luma, prediction.luma, residual.luma);
  kernels.OrcMcSubResidual[kOrcResidualChroma](source.chroma, prediction.chroma, residual.chroma);
}

void OrcMcAddResidualMb(OrcSimd simd, const int16_t* luma, const int16_t* chroma, OrcMbPixels& pixels) {
  const OrcMcResidualKernels& kernels = OrcMcResidualKernelsFor(simd);
  if (luma) kernels.OrcMcAddResidual[kOrcResidualLuma](pixels.luma, luma);
  if (chroma) kernels.OrcMcAddResidual[kOrcResidualChroma](pixels.chroma, chroma);
}

uint32_t OrcMcResidualSsd(const OrcMbResidual& residual) {
  return SumOfSquares(residual.luma) + SumOfSquares(residual.chroma);
}

void OrcMcEncMbResidual(OrcSimd simd, OrcPoint mb, std::span<const OrcMcPartJob> jobs, const OrcMbPixels& source,
                        OrcMbPixels& prediction, OrcMbResidual& residual) {
  OrcMcEncMb(mb, jobs, prediction);
  OrcMcSubResidual(simd, source, prediction, residual);
}

void OrcMcEncMbAddResidual(OrcSimd simd, OrcPoint mb, std::span<const OrcMcPartJob> jobs, const int16_t* luma,
                           const int16_t* chroma, OrcMbPixels& pixels) {
  // `pixels` first receives the prediction and is then the target of the addition, so a plane
  // without a residual keeps its prediction.
  OrcMcEncMb(mb, jobs, pixels);
  OrcMcAddResidualMb(simd, luma, chroma, pixels);
}

uint32_t OrcMcEncMbResidualSsd(OrcSimd simd, OrcPoint mb, std::span<const OrcMcPartJob> jobs,
                               const OrcMbPixels& source) {
  OrcMbPixels prediction;
  OrcMbResidual residual;
  OrcMcEncMbResidual(simd, mb, jobs, source, prediction, residual);
  return OrcMcResidualSsd(residual);
}

}  // namespace orcane
