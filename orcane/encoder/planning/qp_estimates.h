// The QPs that the logged frames would get from a base QP and a measure target, and the searches for a wanted mean of
// them. A higher target lowers the mean, since fewer frames lie above it. Ranges are within the log's capacity.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "orcane/encoder/frame_plan.h"
#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/encoder/ratecontrol/rate_model.h"

namespace orcane {

struct OrcRcQpChoice {
  int qp = 0;
  int target = kOrcRcNoTarget;  // Without one, every frame gets `qp`.
};

// What a range of frames is given beyond the choice for all.
struct OrcRcQpCorrection {
  double scale = 1.0;  // On their measures.
  int delta = 0;       // On their QPs.
};

constexpr double OrcRcClampMeanQp(double qp) { return std::clamp<double>(qp, 0, kOrcRcMaxQp); }

constexpr double OrcRcLerp(double x, double x0, double x1, double y0, double y1) {
  return x0 == x1 ? y0 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// The rise in QP that takes `percent` off the size. Frames that are mostly skipped react more strongly.
double OrcRcQpDeltaForChange(uint32_t skipPercent, double percent);

// The percentage that a rise of `delta` in QP takes off the size: the inverse of OrcRcQpDeltaForChange.
double OrcRcChangeForQpDelta(uint32_t skipPercent, double delta);

double OrcRcModelMeanAdjustedQp(const OrcRcModel& log, OrcRcQpChoice choice, OrcRcUnitRange range);
double OrcRcModelMeanScaledQp(const OrcRcModel& log, OrcRcQpChoice choice, OrcRcQpCorrection correction,
                              OrcRcUnitRange range);

// The bits that the range would take at the QPs that the choice gives its frames, with their corrections: what it
// took at its logged QPs, changed as the mean QP changes. Never below 0.
double OrcRcModelBitsAtQp(const OrcRcModel& log, OrcRcQpChoice choice, OrcRcUnitRange range);

// Makes the logged pass the previous one, and writes every frame's QP into the log and into the plan.
void OrcRcModelApplyQp(OrcRcModel& log, OrcRcQpChoice choice, OrcEncFramePlan& plan);

// Adds a correction to those that the frames have already.
void OrcRcModelScaleQp(OrcRcModel& log, OrcRcUnitRange range, OrcRcQpCorrection correction, int baseQp);

// The base QP whose mean is nearest to `wanted`: at most 7 from that of `start`, and not lowered beyond 12.
int OrcRcModelSearchQp(const OrcRcModel& log, OrcRcQpChoice start, double wanted, OrcRcUnitRange range);

// The target at which all frames have the `wanted` mean, or kOrcRcNoTarget.
int OrcRcModelTargetForAvgQp(const OrcRcModel& log, int qp, double wanted);

// The correction that takes the range from its `current` mean to the `wanted` one, if there is any.
std::optional<OrcRcQpCorrection> OrcRcModelSearchScale(const OrcRcModel& log, OrcRcQpChoice choice,
                                                       OrcRcUnitRange range, double current, double wanted);

// The correction that saves `fraction` of the range's bits. Sets fPlanTooHigh_ when the run has no QPs to spare.
OrcRcQpCorrection OrcRcModelPlan(OrcRcModel& log, OrcRcQpChoice choice, OrcRcUnitRange range, double fraction,
                                 uint32_t passes);

}  // namespace orcane
