// Between two passes: judges the last one, and plans the next.
//
// The measuring pass is followed by passes at a steady quality, whose QP is searched until the rate is within 5%. With
// planScheduleSeries the first of them are quick ones, which keep the cheap tools and may code only the reference
// frames. With a buffer, the groups that underflow it are then repaired; last comes the pass for the decoding cost.
#pragma once

#include "orcane/encoder/lookahead.h"

namespace orcane {

// Sets passState and the plan; scheduleState tells whether the pass is a quick one. May throw std::bad_alloc.
[[nodiscard]] OrcStatus OrcEncLookaheadPlan(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings);

// y0 up to x0, y1 from x1 on, and a straight line between.
constexpr int OrcEncPlanInterpolate(int x, int x0, int x1, int y1, int y0) {
  if (x >= x1) return y1;
  if (x <= x0) return y0;
  return y1 + ((x1 - x) * (y0 - y1) + (x1 - x0) / 2) / (x1 - x0);
}

}  // namespace orcane
