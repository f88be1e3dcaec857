// The measures of a picture that depend on the pictures around it.
#pragma once

#include <cstdint>
#include <span>

#include "orcane/encoder/preanalysis/analysis_map.h"
#include "orcane/encoder/preanalysis/mb_stats.h"

namespace orcane {

// A table-driven square root, within 0.3% of the true one.
uint32_t OrcPreMbTemporalSqrt(uint32_t x);

// The frameCost_ and sceneChange of consecutive pictures. The pointers are to those of the current one.
struct OrcPreCostHistory {
  const uint16_t* cost = nullptr;  // Null: there is no history.
  const bool* cut = nullptr;
  int futureCount = 0;
  int pastCount = 0;  // Includes the current picture.
};

// From weightedDevRoot_ and the history, sets temporalMeasure_, complexityRoot_, motionLookahead_ and motionNext_.
// With `rootMode` the complexity is a plain geometric mean of texture and prediction cost.
void OrcPreTemporalComplexity(OrcPreMbStats& stats, const OrcPreCostHistory& history, bool rootMode);

struct OrcPreMaskingParams {
  int width = 0;  // Of the picture, in samples.
  int height = 0;
  bool halveUnpredicted = false;  // Macroblocks that this picture predicts badly, but the next ones well, count half.
};

// Sets mbMaskedRoot_ and maskedDevRoot_. `maps` are those of this picture and the next ones; with fewer than two,
// nothing is masked.
void OrcPreMbTemporalMask(OrcPreMbStats& stats, std::span<const OrcMbAnalysisMap* const> maps,
                          const OrcPreMaskingParams& params);

}  // namespace orcane
