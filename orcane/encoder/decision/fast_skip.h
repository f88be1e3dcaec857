// The fast path's test of whether a macroblock's residual is worth coding.
#pragma once

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

struct OrcMdSkipVerdict {
  bool possible = false;  // The residual may be dropped.
  bool biased = false;    // It is small enough, given the bias, for the prediction to be taken without a search.
};

// Quantises the residual of `prediction`, more finely the larger `bias` is, and scores the levels.
OrcMdSkipVerdict OrcMdFastSkipTest(const OrcMbEncContext& ctx, const OrcMbPixels& prediction, int qp, int bias);

}  // namespace orcane
