// Moves the key pictures of a plan onto nearby scene cuts, where an intra picture costs least.
#pragma once

#include <cstdint>

#include "orcane/encoder/preanalysis/pre_plan.h"
#include "orcane/encoder/settings.h"

namespace orcane {

// The first scene cut from `from` on towards `limit`, which is not looked at; `from` when there is none.
uint32_t OrcGopPrevMarked(const OrcPrePlan& plan, uint32_t from, uint32_t limit);
uint32_t OrcGopNextMarked(const OrcPrePlan& plan, uint32_t from, uint32_t limit);

// Makes the nearer of two frames, on a tie the later, an I picture in place of `frame`. `frame` itself is no candidate.
void OrcGopPlanKeyToNearestCut(const OrcPrePlan& plan, uint32_t frame, uint32_t earlier, uint32_t later);

// Does so for each movable key picture among the first `count` frames, with the cuts less than `window` frames away.
// With `atForcedAnchor` none moves to a later frame.
void OrcGopPlanKeysToCuts(const OrcPrePlan& plan, uint32_t count, uint32_t window, bool atForcedAnchor = false);

// The same with the settings' window, unless the motion analysis places the key pictures.
void OrcGopPlanKeysToCutsIfSet(const OrcPrePlan& plan, const OrcEncoderSettings& settings, uint32_t count);

}  // namespace orcane
