// Cheap estimates of a residual's bits for the mode decision: its CAVLC length, whatever the entropy coder.
#pragma once

#include <cstdint>

#include "orcane/encoder/bitstream/coded_mb.h"
#include "orcane/encoder/cost.h"
#include "orcane/encoder/residual/residual_coding.h"

namespace orcane {

// Of 16, 15 or 4 levels in scan order, as though nC were 0. A level beyond level_prefix 15 counts as 28 bits.
uint32_t OrcBitsEstimateBlock(const int16_t* levels, int count);

// Of all the blocks of a macroblock, with the squared error of their reconstruction. An empty block counts one bit.
OrcMdCost OrcBitsEstimateMb4x4(double lambda, const OrcLumaLevels& levels, uint32_t distortion, uint32_t extraBits);
OrcMdCost OrcBitsEstimateMb16x16(double lambda, const OrcLumaLevels& levels, uint32_t distortion);
OrcMdCost OrcBitsEstimateChroma(double lambda, const OrcChromaLevels& levels, uint32_t distortion);

// An inter prediction to price. `pixels` holds the prediction, and afterwards the reconstruction.
struct OrcEstimateTrial {
  const OrcMbPixels& source;
  OrcMbPixels& pixels;
  const OrcQuantSettings& quant;
  double lambda;
};

// These code the residual into the levels of `mb` with the 4x4 transform, unless it is skipped, and price the result.
OrcMdCost OrcBitsEstimateLuma(const OrcEstimateTrial& trial, OrcMbSyntax& mb, uint32_t extraBits);
OrcMdCost OrcBitsEstimateChromaMb(const OrcEstimateTrial& trial, OrcMbSyntax& mb);
OrcMdCost OrcBitsEstimateMb(const OrcEstimateTrial& trial, OrcMbSyntax& mb, uint32_t extraBits);

}  // namespace orcane
