// The fast path's test of whether a macroblock's residual is worth coding.
#pragma once

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

struct OrcMdSkipVerdict {
  bool possible = false;  // The residual may be dropped.
  bool biased = false;    // It is small enough, given the bias, for the prediction to be taken without a search.
};

// Quantises the residual of the candidate's prediction, more finely the larger `bias` is, and scores the levels.
// Without `chromaReady` its pixels hold only the luma, and the chroma is predicted if the luma leaves the verdict open:
// it is then in place whenever the verdict is `possible` or `biased`.
OrcMdSkipVerdict OrcMdFastSkipTest(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int qp, int bias,
                                   bool chromaReady = true);

}  // namespace orcane
