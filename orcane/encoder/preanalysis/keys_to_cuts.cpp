#include "orcane/encoder/preanalysis/keys_to_cuts.h"

namespace orcane {

uint32_t OrcGopPrevMarked(const OrcPrePlan& plan, uint32_t from, uint32_t limit) {
  for (uint32_t frame = from; frame > limit; --frame) {
    if (OrcPrePlanSceneCut(plan, frame)) return frame;
  }
  return from;
}

uint32_t OrcGopNextMarked(const OrcPrePlan& plan, uint32_t from, uint32_t limit) {
  for (uint32_t frame = from; frame < limit; ++frame) {
    if (OrcPrePlanSceneCut(plan, frame)) return frame;
  }
  return from;
}

void OrcGopPlanKeyToNearestCut(const OrcPrePlan& plan, uint32_t frame, uint32_t earlier, uint32_t later) {
  const uint32_t back = frame - earlier;
  const uint32_t ahead = later - frame;
  if (back == 0 && ahead == 0) return;
  // With cuts 3 frames back and 4 ahead, the earlier one wins.
  plan.SetType(ahead == 0 || (back != 0 && back < ahead) ? earlier : later, OrcFrameType::kI);
  plan.SetType(frame, OrcFrameType::kP);
}

void OrcGopPlanKeysToCuts(const OrcPrePlan& plan, uint32_t count, uint32_t window, bool atForcedAnchor) {
  for (uint32_t frame = 0; frame < count && plan.Covers(frame); ++frame) {
    if (plan.log->frameTypeOfFrame_[frame] != OrcFrameType::kIdrMovable) continue;
    // Near the start, `frame - window` would wrap around.
    const uint32_t earlier = frame > window ? OrcGopPrevMarked(plan, frame, frame - window) : frame;
    const uint32_t later = atForcedAnchor ? frame : OrcGopNextMarked(plan, frame, frame + window);
    OrcGopPlanKeyToNearestCut(plan, frame, earlier, later);
  }
}

void OrcGopPlanKeysToCutsIfSet(const OrcPrePlan& plan, const OrcEncoderSettings& settings, uint32_t count) {
  if (settings.gopAnalysis == 0 && settings.sceneCutKeys > 0) OrcGopPlanKeysToCuts(plan, count, settings.sceneCutKeys);
}

}  // namespace orcane
