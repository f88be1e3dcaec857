// Residual coding: transform and quantise the difference between source and prediction, drop the levels that are not
// worth their bits, and add to the prediction exactly what a decoder will.
//
// `pixels` holds the prediction on entry and the reconstruction on return. The macroblock functions fill their level
// record, its pattern included, and return that pattern.

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/encoder/mb_pixels.h"
#include "orcane/encoder/residual/levels.h"
#include "orcane/os/cpu.h"

namespace orcane {

// Only the two QPs change inside a slice.
struct OrcQuantSettings {
  int qp = 0;               // QP'Y, 0..51
  int chromaQp = 0;         // QP'C of both components
  bool intraSlice = false;  // Intra_4x4 and chroma round up from two thirds of a step, not five sixths
  bool fieldScan = false;
  bool scalingLists = false;  // Default_8x8_Intra and Default_8x8_Inter
  bool limitLevels = false;   // CAVLC below the High profiles, where level_prefix ends at 15
  OrcSimd simd = OrcSimd::kPortable;
  // Optional: 16 weights by scan position for OrcXformInterLuma4x4 to reconstruct with. It still quantises flat.
  const uint8_t* interWeights4x4 = nullptr;
};

int OrcXformInterLuma4x4(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                         OrcLumaLevels& levels);
// Inter luma with the 8x8 transform.
int OrcXformQuantRecon8x8Mb(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                            OrcLumaLevels& levels);
int OrcXformIntra16x16Encode(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                             OrcLumaLevels& levels);
int OrcXformChromaEncode(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                         OrcChromaLevels& levels);

// One intra block, whose `source` lies in an OrcMbPixels. All 16 or 64 levels are written, to an aligned array; the
// result says whether any is not zero. `residualError`, when given, receives the sum of the squared differences between
// the residual and its reconstruction before the clipping, as OrcInverseTransformKernels::AddMeasured gives it.
bool OrcXformQuantRecon4x4Block(const uint8_t* source, Block<uint8_t> pixels, const OrcQuantSettings& settings,
                                int16_t* levels, uint32_t* residualError = nullptr);
bool OrcXformQuantRecon8x8(const uint8_t* source, Block<uint8_t> pixels, const OrcQuantSettings& settings,
                           int16_t* levels, uint32_t* residualError = nullptr);

// For the skip test: levels without a reconstruction.

// One 8x8 quadrant of OrcXformInterLuma4x4, cheap levels dropped, into 64 aligned levels. Returns a bit for each of its
// four blocks that keeps a level; when that is 0 the levels are unspecified.
unsigned OrcXformInterLumaQuadrant(const OrcMbPixels& source, const OrcMbPixels& prediction, int quadrant,
                                   const OrcQuantSettings& settings, int16_t* levels);
// Chroma as quantised, nothing dropped. The DC levels are always written.
int OrcXformChromaFwdQuant(const OrcMbPixels& source, const OrcMbPixels& prediction, const OrcQuantSettings& settings,
                           OrcChromaLevels& levels);

// What a level of magnitude 1 is worth, by the number of zeros before it.
inline constexpr uint8_t OrcCoeffCostTable[16] = {3, 2, 2, 1, 1, 1};
// The cost of a block with a larger level.
inline constexpr int kCoeffCostLarge = 999999;

// The cost of 16 aligned levels from scan position `start` on.
int OrcCoeffCost4x4(const int16_t* levels, int start, OrcSimd simd);

}  // namespace orcane
