// A picture's measures of texture and of change over time, per macroblock and as a whole. The pre-analysis fills them
// for the rate controllers and the macroblock decision.
#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"
#include "orcane/os/memory.h"

namespace orcane {

struct OrcPreMbStats {
  int mbRows_ = 0;
  int mbCols_ = 0;
  int numMbs_ = 0;

  // Per macroblock, in raster order.
  OrcBuffer<uint32_t> mbAbsDev_;  // Absolute deviations from the means of its 4x4 blocks, 0..32640.
  OrcBuffer<uint8_t> mbMean_;
  OrcBuffer<uint8_t> mbMeanStep_;     // The smallest step from its mean to that of a neighbour left or above.
  OrcBuffer<uint16_t> mbDevRoot_;     // Its texture: the root of mbAbsDev_, less where that is noise.
  OrcBuffer<uint16_t> mbMaskAcc_;     // The texture that survives prediction from picture to picture, plus 1.
  OrcBuffer<uint16_t> mbMaskedRoot_;  // mbDevRoot_, lowered where the coming motion is slow and well predicted.

  // Per 8x8 block, four to a macroblock in raster order.
  OrcBuffer<uint8_t> blkMean8x8_;
  OrcBuffer<uint32_t> blkVar8x8_;

  uint32_t sumMbAbsDev_ = 0;
  uint32_t avgMbAbsDev_ = 0;
  uint32_t avgLuma_ = 0;
  uint32_t avgCbX16_ = 0;  // These two stay 0 with the portable kernels.
  uint32_t avgCrX16_ = 0;
  uint32_t meanStepRoot_ = 0;
  uint16_t avgDevRoot_ = 0;
  uint16_t weightedDevRoot_ = 0;  // The picture's texture, weighted towards its flat macroblocks.
  uint16_t maskedDevRoot_ = 0;    // The picture's value that goes with mbMaskedRoot_,
  float maskScale_ = 1.0f;        // and a plan's factor on it.

  uint16_t temporalMeasure_ = 0;  // The root of the prediction cost around this picture.
  uint16_t complexityRoot_ = 0;   // Texture and prediction cost combined; at least 1.
  uint32_t motionLookahead_ = 0;  // The weighted prediction cost of the following pictures,
  uint32_t motionNext_ = 0;       // and that of the next one.

  uint8_t frameSetting_ = 0;  // The settings' planMode when the picture came in.
};

[[nodiscard]] OrcStatus OrcPreMbStatsCreate(OrcPreMbStats& stats, int mbRows, int mbCols);

constexpr uint32_t RoundedMean(uint64_t sum, uint32_t count) {
  return static_cast<uint32_t>((sum + count / 2) / count);
}

// Fills the spatial measures. `strengths` is null, or the sixteen noise strengths of each macroblock.
void OrcPreBlockStats(OrcPreMbStats& stats, Block<const uint8_t> luma, const uint8_t* strengths, OrcSimd simd);

void OrcPreChromaMeans(OrcPreMbStats& stats, Block<const uint8_t> cbcr, OrcSimd simd);

// The magnitude of the correlation coefficient of two luma planes.
float OrcPreCorrelation(Block<const uint8_t> current, Block<const uint8_t> previous, int width, int height,
                        OrcSimd simd);

}  // namespace orcane
