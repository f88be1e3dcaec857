// The pre-analysis' view of a multi-pass plan.
#pragma once

#include <algorithm>
#include <cstdint>

#include "orcane/encoder/ratecontrol/rate_model.h"

namespace orcane {

enum class OrcPlanState {
  kNone = -1,      // A single pass.
  kRecording = 0,  // Decisions and measures are written into the log.
  kApplying = 1,   // They are taken from it.
};

struct OrcPrePlan {
  OrcPlanState state = OrcPlanState::kNone;
  OrcRcModel* log = nullptr;  // Null only without a plan.
  bool finalPass = false;     // The logged blur strengths apply.

  bool Recording() const { return state == OrcPlanState::kRecording; }
  bool Applying() const { return state == OrcPlanState::kApplying; }
  bool Covers(uint32_t frame) const { return log && frame < log->maxNumFrames_; }

  void SetType(uint32_t frame, OrcFrameType type) const {
    if (Covers(frame)) log->frameTypeOfFrame_[frame] = type;
  }

  // A frame beyond the plan reads the entries of the last planned one.
  uint32_t Nearest(uint32_t frame) const { return std::min(frame, log->maxNumFrames_ - 1); }
};

inline bool OrcPrePlanSceneCut(const OrcPrePlan& plan, uint32_t frame) {
  return plan.log->groupStartOfFrame_[plan.Nearest(frame)];
}

}  // namespace orcane
