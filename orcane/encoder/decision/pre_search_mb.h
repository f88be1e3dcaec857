// The pre-search as a decision for one macroblock: its result is refined, compared with the skip motion and divided.
#pragma once

#include "orcane/encoder/decision/mb_encoder.h"
#include "orcane/encoder/motion/mb_residual.h"
#include "orcane/encoder/search/pre_search.h"

namespace orcane {

struct OrcMePreSearchMbParams : OrcMePreSearchParams {
  bool split = false;        // A 16x16 result may be divided.
  bool checkSkip = false;    // The skip motion competes,
  bool alwaysSkipB = false;  // and in a B slice wins untested.
  int qp = 0;                // These two are for that comparison.
  double rdLambda = 0;
};

// For the macroblock that the context stands at. Its entry of `map` is searched first unless the map is valid, and ends
// with the partitions and their costs. `candidate` gets the motion, its syntax and the prediction, and `residual`, if
// given, what that leaves. Returns the cost.
int32_t OrcMePreSearchMb(const OrcMbEncContext& ctx, const OrcMePreSearchMbParams& params, OrcMbSearchMap& map,
                         OrcMbCandidate& candidate, OrcMbResidual* residual);

// Of the luma residual's even columns and of its odd ones: a sixteenth of the magnitudes of the quadrants' sums.
std::array<uint32_t, 2> OrcMeResidualQuadrantMeasure(const OrcMbResidual& residual);

}  // namespace orcane
