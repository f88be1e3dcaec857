// Finds, in the history of a planning buffer model, the runs of frames that must shrink for the stream to play.
#pragma once

#include <cstdint>
#include <vector>

#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "orcane/encoder/ratecontrol/rate_model.h"

namespace orcane {

struct OrcRcCpbRange : OrcRcUnitRange {
  int64_t worstMargin = 0;     // In ticks; negative for an underflow.
  uint64_t maxWindowBits = 0;  // The most in any window of the first schedule that ends inside the range.
};

// In decode order. Growing it may throw std::bad_alloc.
using OrcRcCpbRangeList = std::vector<OrcRcCpbRange>;

// OrcErrState for a range that does not follow the last one, or a position beyond the end.
[[nodiscard]] OrcStatus OrcRcCpbRangeListAppend(OrcRcCpbRangeList& list, const OrcRcCpbRange& range);
[[nodiscard]] OrcStatus OrcRcCpbRangeListInsert(OrcRcCpbRangeList& list, size_t position, const OrcRcCpbRange& range);

// Removes the ranges whose windows hold no more than `limit` bits.
void OrcRcCpbRangeListPrune(OrcRcCpbRangeList& list, uint64_t limit);

// Joins the ranges that have at most one frame between them.
void OrcRcCpbRangeListMerge(OrcRcCpbRangeList& list);

// The ticks that all ranges lack together, and the worst margin of any. Both are 0 for an empty list.
int64_t OrcEncPlanUnderflowSum(const OrcRcCpbRangeList& list);
int64_t OrcEncPlanUnderflowMin(const OrcRcCpbRangeList& list);

int64_t OrcRcCpbTicksToBits(const OrcRcCpbModel& model, int64_t ticks);

// The bits that the range must give up. The last one must also leave the buffer with the minimum margin.
int64_t OrcRcCpbIntervalBits(const OrcRcCpbModel& model, const OrcRcCpbRange& range);

// Adds, to an empty list, each segment that has more bits than are delivered while it plays. The last segment counts
// only where the model has a minimum margin.
[[nodiscard]] OrcStatus OrcRcCpbAddUnderflow(const OrcRcCpbModel& model, OrcRcCpbRangeList& list);

// Forward: adds each run of late frames within `frames`, up to its latest. Backward: adds the run at their end that
// has less than the minimum margin. A range begins where the buffer was last at its fullest.
// OrcErrBadData unless `frames` are at least two stored ones, and come after those of the list.
[[nodiscard]] OrcStatus OrcRcCpbFindUnderflows(const OrcRcCpbModel& model, OrcRcCpbRangeList& list,
                                               OrcRcUnitRange frames, OrcRcCpbDirection direction);

// Rewrites the history from `frames` on as if the frame before them had arrived just in time.
void OrcRcCpbReplay(OrcRcCpbModel& model, OrcRcUnitRange frames);

// Makes `list` the ranges to repair, each judged as if those before it had been. This rewrites the history.
// With `prune`, a range that keeps within the first schedule is left out.
[[nodiscard]] OrcStatus OrcRcCpbScan(OrcRcCpbModel& model, const OrcRcModel& log, bool prune, OrcRcCpbRangeList& list);

}  // namespace orcane
