/*
 * Prices residuals for the mode decision by running the CAVLC block writer on a counter instead of
 * a bitstream. The luma and chroma estimates add up the bits of their blocks and weigh them
 * against a distortion by lambda. The functions that take a trial first code the residual into the
 * macroblock, then measure the error of what that leaves in the pixels.
 */
#include "orcane/encoder/bitstream/bit_estimate.h"

#include "orcane/encoder/bitstream/cavlc_residual.h"
#include "orcane/encoder/distortion/block_costs.h"

namespace orcane {
namespace {

// A bit counter for which no code is longer than that of level_prefix 15.
struct CappedCounter {
  uint32_t bits = 0;
};

// The block writer's puts reach this overload through the counter's type. The cap applies to each
// put, so one of 30 bits adds 28.
void OrcBitsPut(CappedCounter& counter, uint64_t /*value*/, uint32_t count) { counter.bits += std::min(count, 28u); }

template <int Count>
uint32_t EstimateBlock(const int16_t* levels) {
  CappedCounter counter;
  OrcCavlcWriteResidualBlock<Count>(counter, 0, levels);
  return counter.bits;
}

// The last `Count` of a block's 16 levels. Those of a block that is not coded are not there to be read.
template <int Count>
uint32_t EstimateBlocks(const int16_t* levels, int blockCount, unsigned codedBlocks) {
  uint32_t bits = 0;
  for (int block = 0; block < blockCount; ++block) {
    // With 15 levels, block 2 starts at 32 + 1 = 33, past the first of its 16.
    bits += codedBlocks >> block & 1 ? EstimateBlock<Count>(levels + 16 * block + 16 - Count) : 1;
  }
  return bits;
}

}  // namespace

uint32_t OrcBitsEstimateBlock(const int16_t* levels, int count) {
  if (count == 4) return EstimateBlock<4>(levels);
  return count == 15 ? EstimateBlock<15>(levels) : EstimateBlock<16>(levels);
}

OrcMdCost OrcBitsEstimateMb4x4(double lambda, const OrcLumaLevels& levels, uint32_t distortion, uint32_t extraBits) {
  return OrcMdCostOf(extraBits + EstimateBlocks<16>(levels.block, 16, levels.coded), distortion, lambda);
}

OrcMdCost OrcBitsEstimateMb16x16(double lambda, const OrcLumaLevels& levels, uint32_t distortion) {
  return OrcMdCostOf(EstimateBlock<16>(levels.dc) + EstimateBlocks<15>(levels.block, 16, levels.coded), distortion,
                     lambda);
}

OrcMdCost OrcBitsEstimateChroma(double lambda, const OrcChromaLevels& levels, uint32_t distortion) {
  // The 2 stands for two empty DC blocks at one bit each; with no AC block coded either, the total
  // is 2 + 8 = 10 bits.
  const uint32_t dcBits = levels.pattern != 0 ? EstimateBlock<4>(levels.dc) + EstimateBlock<4>(levels.dc + 4) : 2;
  return OrcMdCostOf(dcBits + EstimateBlocks<15>(levels.ac, 8, levels.coded), distortion, lambda);
}

OrcMdCost OrcBitsEstimateLuma(const OrcEstimateTrial& trial, OrcMbSyntax& mb, uint32_t extraBits) {
  // The residual is coded first because the error must be that of the reconstruction. A skipped
  // macroblock has its prediction for one, and its levels are not read.
  if (!mb.IsSkipped()) OrcXformInterLuma4x4(trial.source, trial.pixels, trial.quant, mb.luma);
  const uint32_t error = OrcMdSsd16Rows(OrcMeKernelsFor(trial.quant.simd), trial.source.luma, trial.pixels.luma, 16);
  return mb.IsSkipped() ? OrcMdCostOf(extraBits, error, trial.lambda)
                        : OrcBitsEstimateMb4x4(trial.lambda, mb.luma, error, extraBits);
}

OrcMdCost OrcBitsEstimateChromaMb(const OrcEstimateTrial& trial, OrcMbSyntax& mb) {
  if (!mb.IsSkipped()) OrcXformChromaEncode(trial.source, trial.pixels, trial.quant, mb.chroma);
  const uint32_t error = OrcMdSsd16Rows(OrcMeKernelsFor(trial.quant.simd), trial.source.chroma, trial.pixels.chroma, 8);
  return mb.IsSkipped() ? OrcMdCostOf(0, error, trial.lambda) : OrcBitsEstimateChroma(trial.lambda, mb.chroma, error);
}

OrcMdCost OrcBitsEstimateMb(const OrcEstimateTrial& trial, OrcMbSyntax& mb, uint32_t extraBits) {
  const OrcMdCost luma = OrcBitsEstimateLuma(trial, mb, extraBits);
  // `extraBits` goes in with luma alone, so that the sum counts it once.
  return OrcMdCostSum(luma, OrcBitsEstimateChromaMb(trial, mb));
}

}  // namespace orcane
