// Diffuses the noise of a luma plane, after Perona and Malik. How hard each macroblock is diffused follows a measure of
// its fine, direction-less texture. The result is for measuring, not for coding: at high levels only horizontal edges
// stop the flow, and near full strength a step overshoots the neighbours' mean.
#pragma once

#include <cstdint>

#include "orcane/common/planes.h"

namespace orcane {

// One for each 8x8 window, at steps of four samples.
inline constexpr int kOrcStrengthsPerMb = 16;

struct OrcPreFilterState {
  int mbWidth = 0;
  int mbHeight = 0;
  OrcBuffer<uint8_t> strengths;  // 0..255. Those of the last macroblock row and column stay 0.
};

[[nodiscard]] OrcStatus OrcPreFilterStateCreate(OrcPreFilterState& state, int mbHeight, int mbWidth);

// Measures the noise strengths of a picture.
void OrcPreMbStrengthStats(OrcPreFilterState& state, Block<const uint8_t> luma);

int OrcPreMbStrengthMean(const OrcPreFilterState& state, int index);

struct OrcPreDiffusion {
  int iterations = 0;
  int level = 0;     // 17..96: the higher, the larger the steps that are still smoothed.
  int strength = 0;  // Up to 128: how far one iteration moves a sample.
};

// Each macroblock gets `base` and more by its noise. Those at the edge of the picture are not visited.
void OrcPreDiffuseBlocks(const OrcPlaneView& frame, const OrcPreDiffusion& base, const OrcPreFilterState& state);

// The same diffusion for all of them.
void OrcPreDiffusePlane(const OrcPlaneView& frame, const OrcPreDiffusion& diffusion);

}  // namespace orcane
