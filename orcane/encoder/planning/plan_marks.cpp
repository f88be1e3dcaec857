/*
 * Sets the skip, revisit and hold marks by which the plan steers single frames. Underflows are
 * ranges of units while the entries are indexed by frame, so their marks go through
 * displayOdrIdxOfUnit_. Such a range is first widened to whole IDR groups, since a group can be
 * coded again without its neighbours.
 */
#include "orcane/encoder/planning/plan_marks.h"

namespace orcane {
namespace {

// A second field never starts a group, whatever type the plan has for it.
bool StartsGroup(const OrcEncLookahead& lookahead, uint32_t unit) {
  const bool secondField = lookahead.structure.fieldCoding && unit % 2 != 0;
  return !secondField && OrcFrameTypeIsIdr(lookahead.rateLog.TypeOfUnit(unit));
}

// Both ends of a range are inclusive. With groups starting at units 0, 30 and 60, an underflow
// from 35 to 40 becomes 30 to 59.
OrcRcUnitRange WholeGroups(const OrcEncLookahead& lookahead, OrcRcUnitRange range) {
  while (range.first > 0 && !StartsGroup(lookahead, range.first)) --range.first;
  while (range.last + 1 < lookahead.frameCapacity && !StartsGroup(lookahead, range.last + 1)) ++range.last;
  return range;
}

}  // namespace

void OrcEncPlanClear(OrcEncFramePlan& plan, bool OrcEncPlanEntry::*mark) {
  for (OrcEncPlanEntry& entry : plan.entries) entry.*mark = false;
}

void OrcEncPlanSkipNonRefB(OrcEncLookahead& lookahead) {
  for (uint32_t frame = 0; OrcEncPlanEntry* entry = lookahead.plan.Entry(frame); ++frame) {
    entry->skip = !OrcFrameTypeIsReferenceKind(lookahead.rateLog.frameTypeOfFrame_[frame]);
  }
}

void OrcEncPlanMarkIntervals(OrcEncLookahead& lookahead, bool revisitAll) {
  if (lookahead.underflows.empty()) return;
  for (OrcEncPlanEntry& entry : lookahead.plan.entries) {
    entry.skip = true;
    entry.revisit = false;
  }
  for (const OrcRcCpbRange& underflow : lookahead.underflows) {
    const OrcRcUnitRange groups = WholeGroups(lookahead, underflow);
    for (uint32_t unit = groups.first; unit <= groups.last; ++unit) {
      OrcEncPlanEntry& entry = lookahead.plan.entries[lookahead.rateLog.displayOdrIdxOfUnit_[unit]];
      entry.skip = false;
      // Two underflows may share a group, so the mark is ORed: one slight underflow, say of -4000
      // ticks, is enough.
      entry.revisit |= revisitAll || underflow.worstMargin >= kOrcSlightUnderflowTicks;
    }
  }
}

void OrcEncPlanSpreadHolds(OrcEncLookahead& lookahead) {
  OrcBuffer<OrcEncPlanEntry>& entries = lookahead.plan.entries;
  const auto isIdr = [&](size_t frame) { return OrcFrameTypeIsIdr(lookahead.rateLog.frameTypeOfFrame_[frame]); };
  for (size_t frame = 0; frame < entries.size(); ++frame) {
    if (!entries[frame].hold) continue;
    // With IDR frames at 30 and 60, a hold at 40 spreads to 31 through 59.
    for (size_t earlier = frame; earlier > 0 && !isIdr(earlier - 1);) entries[--earlier].hold = true;
    while (frame + 1 < entries.size() && !isIdr(frame + 1)) entries[++frame].hold = true;
  }
}

}  // namespace orcane
