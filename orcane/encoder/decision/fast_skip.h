// The fast path's test of whether a macroblock's residual is worth coding, and the measure of its surroundings that
// makes the test more lenient.
#pragma once

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

// Means over the macroblock and five of those before it.
struct OrcMdActivity {
  int textureMean = 0;
  uint32_t zeroSadMean = 0;  // Against the previous picture, without motion.

  // 64 where nothing changes, falling to 0 at a zeroSadMean of kStillSadLimit.
  int Stillness() const;
  // High in smooth and still areas, where a wrong skip shows most.
  int Score() const;
};

inline constexpr uint32_t kStillSadLimit = 512;

OrcMdActivity OrcMdFastActivity(const OrcMbEncContext& ctx);

struct OrcMdSkipVerdict {
  bool possible = false;  // The residual may be dropped.
  bool biased = false;    // It is small enough, given the bias, for the prediction to be taken without a search.
};

// Quantises the residual of `prediction`, more finely the larger `bias` is, and scores the levels.
OrcMdSkipVerdict OrcMdFastSkipTest(const OrcMbEncContext& ctx, const OrcMbPixels& prediction, int qp, int bias);

}  // namespace orcane
