// How smooth and how still a macroblock's surroundings are. Errors show most there, so the fast path takes more care.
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

}  // namespace orcane
