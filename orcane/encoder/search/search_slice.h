// What the motion searches know of the slice and of the macroblock that they work on.
#pragma once

#include <array>
#include <optional>

#include "orcane/common/mb_context.h"
#include "orcane/common/slice_header.h"
#include "orcane/encoder/motion/inter_prediction.h"
#include "orcane/encoder/ratecontrol/qp_modulation.h"
#include "orcane/encoder/search/fast_motion.h"
#include "orcane/encoder/search/inter_mode.h"
#include "orcane/encoder/search/mv_limits.h"

namespace orcane {

struct OrcMeReference {
  OrcMcReference mc;
  OrcMcWeight searchWeight;  // Of luma. It may have been estimated without being signalled.
  int32_t poc = 0;
  const OrcMbFastMotion* fastMotion = nullptr;  // That picture's records, if it has any.
};

struct OrcMeSlice {
  bool isB = false;
  int firstMb = 0;
  int mbWidth = 0;
  int mbHeight = 0;
  int32_t poc = 0;
  std::array<int, 2> refCount{};
  std::array<std::array<OrcMeReference, kMaxRefIdxCount>, 2> references;
  OrcMbFastMotion* fastMotion = nullptr;
  const OrcRcQpModState* qpModulation = nullptr;
  std::optional<OrcMeBand> band;

  int ListCount() const { return isB ? 2 : 1; }

  OrcMcPartJob Job(OrcPartition part, const OrcMePartMotion& motion) const {
    const auto reference = [&](int list) {
      return motion.Uses(list) ? &references[list][motion.refIdx[list]].mc : nullptr;
    };
    return {OrcMeRect(part), {reference(0), reference(1)}, motion.mv};
  }

  // The same without weights: one list as it is, two as their rounded average. `plain` holds the references.
  OrcMcPartJob UnweightedJob(OrcPartition part, const OrcMePartMotion& motion,
                             std::array<OrcMcReference, 2>& plain) const {
    OrcMcPartJob job = Job(part, motion);
    for (int list = 0; list < 2; ++list) {
      if (!job.reference[list]) continue;
      plain[list] = *job.reference[list];
      plain[list].weighted = false;
      job.reference[list] = &plain[list];
    }
    return job;
  }
};

// The macroblock being coded.
struct OrcMeMb : OrcMbContext {
  int address = 0;
  OrcMbPixels source;

  OrcPoint Origin() const { return {16 * mbX, 16 * mbY}; }
};

}  // namespace orcane
