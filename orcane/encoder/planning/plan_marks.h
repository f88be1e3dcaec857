// Which frames the next pass codes, and how: the marks in the plan's entries.
#pragma once

#include <cstdint>

#include "orcane/encoder/lookahead.h"

namespace orcane {

// An underflow of up to a tenth of a second is not worth a repair pass; coding single pictures again cures it.
inline constexpr int64_t kOrcSlightUnderflowTicks = -9000;

// Clears one mark of every entry.
void OrcEncPlanClear(OrcEncFramePlan& plan, bool OrcEncPlanEntry::*mark);

// Skips the frames that do not count as references: a quick pass estimates the size from the others.
void OrcEncPlanSkipNonRefB(OrcEncLookahead& lookahead);

// Skips all but the IDR groups that hold an underflow, if there is one. Those of slight underflows, or `revisitAll`,
// are checked against the buffer picture by picture.
void OrcEncPlanMarkIntervals(OrcEncLookahead& lookahead, bool revisitAll);

// Extends each hold mark over the frames between two IDR frames.
void OrcEncPlanSpreadHolds(OrcEncLookahead& lookahead);

}  // namespace orcane
