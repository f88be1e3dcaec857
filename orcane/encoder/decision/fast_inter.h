// The fast path's choice among skip, direct and the searched shapes.
#pragma once

#include <optional>

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

struct OrcMdFastInter {
  enum class Kind { kNone, kSkip, kDirect, kCoded };

  Kind kind = Kind::kNone;
  uint32_t cost = kNoCost;
  unsigned directQuadrants = 0;  // Of kCoded.
  bool biasSkip = false;         // The motion was taken without a search; so is the macroblock, without an intra trial.
  bool predicted = false;        // The candidate's pixels hold the prediction of its motion.
  bool searchReady = false;      // The P 16x16 search has been begun.
  // The candidate's pixels hold the luma of this vector in reference 0 of list 0, but not its chroma: a P skip that was
  // tested and failed on its luma.
  std::optional<OrcMv> lumaOf;
};

// Both stages leave the motion of their result in `ctx.inter`.

// Gives a skip, a `biasSkip` result, or the seed of the trials: B direct or none. `bias` is that of OrcMdFastSkipTest;
// with `skipOnly` a skip is not tested.
OrcMdFastInter OrcMdFastSkipStage(OrcMbEncContext& ctx, int qp, int bias, bool skipOnly);

// Searches the shapes, and gives the cheapest of them and the seed.
OrcMdFastInter OrcMdFastInterTrials(OrcMbEncContext& ctx, int qp, const OrcMdFastInter& seed);

// The SATD that the current macroblock, or a neighbour of it, has in one of the lists of its OrcMbFastMotion.
uint32_t OrcMdFastDistortion(const OrcMbEncContext& ctx, int address, int list);

}  // namespace orcane
