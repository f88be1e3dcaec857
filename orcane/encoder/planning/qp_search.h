// The search, over several passes, for the base QP and the measure target at which a run has the wanted size.
// An `error` is the percentage by which a pass was too large, and `avgQp` the mean of its frames' QPs.
#pragma once

#include "orcane/encoder/ratecontrol/rate_model.h"

namespace orcane {

// Notes the pass that used passQp_ and measureTarget_. With `shift` it displaces the older point whatever its error.
// False when the search has no room left: the pass improved on neither point, and repeated the QP of one.
bool OrcRcQpTrack(OrcRcQpState& state, double error, double avgQp, bool shift);

// The target that gives `qp` the mean at which the line through the two points has no error, or kOrcRcNoTarget.
int OrcRcModelTargetForTrackedQp(const OrcRcModel& log, int qp);

// Chooses passQp_ and measureTarget_: from the two points, or `fromScratch` by the last pass alone.
void OrcRcModelQpForTarget(OrcRcModel& log, double error, double avgQp, bool fromScratch);

// The target to try next when the QP is to stay. kOrcRcNoTarget when there is none that has not been tried.
int OrcRcModelTargetForQp(const OrcRcModel& log, double error, int target, double avgQp);

}  // namespace orcane
