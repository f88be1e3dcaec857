#include "orcane/encoder/motion/mb_residual.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace orcane {
namespace {

void AddTo(std::span<uint8_t> samples, const int16_t* residual) {
  if (!residual) return;
  std::transform(samples.begin(), samples.end(), residual, samples.begin(),
                 [](int sample, int difference) { return ClipPixel(sample + difference); });
}

uint32_t SumOfSquares(std::span<const int16_t> values) {
  return std::inner_product(values.begin(), values.end(), values.begin(), uint32_t{0});
}

}  // namespace

void OrcMcSubResidual(const OrcMbPixels& source, const OrcMbPixels& prediction, OrcMbResidual& residual) {
  std::ranges::transform(source.luma, prediction.luma, residual.luma, std::minus<int>());
  std::ranges::transform(source.chroma, prediction.chroma, residual.chroma, std::minus<int>());
}

void OrcMcAddResidualMb(const int16_t* luma, const int16_t* chroma, OrcMbPixels& pixels) {
  AddTo(pixels.luma, luma);
  AddTo(pixels.chroma, chroma);
}

uint32_t OrcMcResidualSsd(const OrcMbResidual& residual) {
  return SumOfSquares(residual.luma) + SumOfSquares(residual.chroma);
}

void OrcMcEncMbResidual(OrcPoint mb, std::span<const OrcMcPartJob> jobs, const OrcMbPixels& source,
                        OrcMbPixels& prediction, OrcMbResidual& residual) {
  OrcMcEncMb(mb, jobs, prediction);
  OrcMcSubResidual(source, prediction, residual);
}

void OrcMcEncMbAddResidual(OrcPoint mb, std::span<const OrcMcPartJob> jobs, const int16_t* luma, const int16_t* chroma,
                           OrcMbPixels& pixels) {
  OrcMcEncMb(mb, jobs, pixels);
  OrcMcAddResidualMb(luma, chroma, pixels);
}

uint32_t OrcMcEncMbResidualSsd(OrcPoint mb, std::span<const OrcMcPartJob> jobs, const OrcMbPixels& source) {
  OrcMbPixels prediction;
  OrcMbResidual residual;
  OrcMcEncMbResidual(mb, jobs, source, prediction, residual);
  return OrcMcResidualSsd(residual);
}

}  // namespace orcane
