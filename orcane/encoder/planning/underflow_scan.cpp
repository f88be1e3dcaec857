#include "orcane/encoder/planning/underflow_scan.h"

#include <algorithm>
#include <span>
#include <utility>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

uint32_t StoredFrames(const OrcRcCpbModel& model) { return std::min(model.nextUnitIdx_, model.maxNumStoredUnits_); }

// The last frame of the range before list[index]; frame 0 for the first range.
uint32_t EndOfPrevious(const OrcRcCpbRangeList& list, size_t index) { return index > 0 ? list[index - 1].last : 0; }

// Frames that were sent while the buffer was full cannot help, so a range reaches back to the nearest peak.
uint32_t ExtendedStart(const OrcRcCpbModel& model, uint32_t first, uint32_t endOfPrevious) {
  constexpr uint32_t kMaxFramesBelowPeak = 30;
  const auto nearlyFull = static_cast<int64_t>(static_cast<double>(model.cpbSizeTicks_) * 0.9 + 0.5);
  uint32_t start = std::max(first, 1u) - 1;
  int64_t peak = OrcRcCpbFrameDelta(model, start);
  for (uint32_t unit = start; unit-- > endOfPrevious + 1;) {
    const int64_t margin = OrcRcCpbFrameDelta(model, unit);
    if (margin >= peak) {
      start = unit;
      peak = margin;
    }
    if (margin > nearlyFull || start - unit > kMaxFramesBelowPeak) break;
  }
  return start;
}

OrcStatus AddLateRuns(const OrcRcCpbModel& model, OrcRcCpbRangeList& list, OrcRcUnitRange frames) {
  bool inRun = false;
  for (uint32_t unit = frames.first; unit <= frames.last; ++unit) {
    const int64_t margin = OrcRcCpbFrameDelta(model, unit);
    if (margin < 0 && !inRun) {
      ORC_TRY(OrcRcCpbRangeListAppend(list, {{unit, unit}, margin}));
    } else if (inRun && margin < list.back().worstMargin) {
      list.back() = {{list.back().first, unit}, margin};
    }
    inRun = margin < 0;
  }
  return OrcOk;
}

OrcStatus AddLowEnd(const OrcRcCpbModel& model, OrcRcCpbRangeList& list, OrcRcUnitRange frames) {
  OrcRcCpbRange range = {{frames.last + 1, frames.last}, model.minMarginTicks_};
  while (range.first > frames.first && OrcRcCpbFrameDelta(model, range.first - 1) < model.minMarginTicks_) {
    range.worstMargin = std::min(range.worstMargin, OrcRcCpbFrameDelta(model, --range.first));
  }
  return range.first <= range.last ? OrcRcCpbRangeListAppend(list, range) : OrcOk;
}

OrcStatus AddRanges(const OrcRcCpbModel& model, OrcRcCpbRangeList& list, OrcRcUnitRange frames,
                    OrcRcCpbDirection direction) {
  const size_t known = list.size();
  ORC_TRY((direction == OrcRcCpbDirection::kForward ? AddLateRuns : AddLowEnd)(model, list, frames));
  for (size_t i = known; i < list.size(); ++i)
    list[i].first = ExtendedStart(model, list[i].first, EndOfPrevious(list, i));
  return OrcOk;
}

// One underflow makes the frames behind it late as well.
OrcStatus RescanBehindEachRange(OrcRcCpbModel& model, OrcRcCpbRangeList& list) {
  const uint32_t last = StoredFrames(model) - 1;
  for (size_t i = 0; i < list.size() && list[i].last < last; ++i) {
    const OrcRcUnitRange rest = {list[i].last + 1, last};
    OrcRcCpbReplay(model, rest);
    list.resize(i + 1);
    ORC_TRY(AddRanges(model, list, rest, OrcRcCpbDirection::kForward));
  }
  OrcRcCpbRangeListMerge(list);
  return OrcOk;
}

// An intra frame is not to bear a repair with few others: those since the previous intra frame share it.
void WidenShortIntraRanges(const OrcRcModel& log, OrcRcCpbRangeList& list) {
  constexpr uint32_t kShortRange = 20;
  const auto isIntra = [&](uint32_t unit) { return OrcApiFrameTypeIsIntra(log.TypeOfUnit(unit)); };
  for (size_t i = 0; i < list.size(); ++i) {
    OrcRcCpbRange& range = list[i];
    if (range.Count() >= kShortRange) continue;
    bool hasIntra = false;
    for (uint32_t unit = range.first; unit <= range.last; ++unit) hasIntra |= isIntra(unit);
    while (hasIntra && range.first > EndOfPrevious(list, i) + 1 && !isIntra(range.first - 1)) --range.first;
  }
  OrcRcCpbRangeListMerge(list);
}

void MeasureWindows(const OrcRcCpbModel& model, OrcRcCpbRangeList& list) {
  for (OrcRcCpbRange& range : list) {
    for (uint32_t unit = range.first; unit <= range.last; ++unit) {
      const OrcRcCpbWindow window = OrcRcCpbFrameWindow(model, unit, 0, OrcRcCpbDirection::kBackward);
      range.maxWindowBits = std::max(range.maxWindowBits, window.sum);
    }
  }
}

}  // namespace

OrcStatus OrcRcCpbRangeListAppend(OrcRcCpbRangeList& list, const OrcRcCpbRange& range) {
  if (!list.empty() && (range.first <= list.back().last || range.first > range.last)) return OrcErrState;
  list.push_back(range);
  return OrcOk;
}

OrcStatus OrcRcCpbRangeListInsert(OrcRcCpbRangeList& list, size_t position, const OrcRcCpbRange& range) {
  if (position > list.size()) return OrcErrState;
  if (position == list.size()) return OrcRcCpbRangeListAppend(list, range);
  list.insert(list.begin() + static_cast<ptrdiff_t>(position), range);
  return OrcOk;
}

void OrcRcCpbRangeListPrune(OrcRcCpbRangeList& list, uint64_t limit) {
  std::erase_if(list, [=](const OrcRcCpbRange& range) { return range.maxWindowBits <= limit; });
}

void OrcRcCpbRangeListMerge(OrcRcCpbRangeList& list) {
  size_t kept = 0;
  for (const OrcRcCpbRange& range : list) {
    if (kept == 0 || range.first > list[kept - 1].last + 2) {
      list[kept++] = range;
      continue;
    }
    OrcRcCpbRange& earlier = list[kept - 1];
    earlier.last = range.last;
    earlier.worstMargin = std::min(earlier.worstMargin, range.worstMargin);
  }
  list.resize(kept);
}

int64_t OrcEncPlanUnderflowSum(const OrcRcCpbRangeList& list) {
  int64_t sum = 0;
  for (const OrcRcCpbRange& range : list) sum -= range.worstMargin;
  return sum;
}

int64_t OrcEncPlanUnderflowMin(const OrcRcCpbRangeList& list) {
  return list.empty() ? 0 : std::ranges::min_element(list, {}, &OrcRcCpbRange::worstMargin)->worstMargin;
}

int64_t OrcRcCpbTicksToBits(const OrcRcCpbModel& model, int64_t ticks) {
  return OrcRcTruncate<int64_t>(static_cast<double>(ticks) * model.bitsPerTick_);
}

int64_t OrcRcCpbIntervalBits(const OrcRcCpbModel& model, const OrcRcCpbRange& range) {
  int64_t ticks = -range.worstMargin;
  if (const uint32_t last = StoredFrames(model) - 1; model.minMarginTicks_ > 0 && range.last >= last) {
    const int64_t lackingAtEnd = model.minMarginTicks_ - OrcRcCpbFrameDelta(model, last);
    if (ticks <= 0 || ticks <= lackingAtEnd) ticks = lackingAtEnd;
  }
  return std::max<int64_t>(OrcRcCpbTicksToBits(model, ticks), 0);
}

OrcStatus OrcRcCpbAddUnderflow(const OrcRcCpbModel& model, OrcRcCpbRangeList& list) {
  if (!list.empty()) return OrcErrState;
  const bool skipOpen = model.minMarginTicks_ < 1 && model.numSegments_ > 0;
  for (const OrcRcCpbSegment& segment : model.segments_.span().first(model.numSegments_ - skipOpen)) {
    const int64_t excess = segment.bits - OrcRcCpbTicksToBits(model, segment.durationTicks);
    const uint32_t end = std::min(segment.firstDecodeOdrIdx + segment.numFrames, StoredFrames(model));
    if (excess <= 0 || end <= segment.firstDecodeOdrIdx) continue;
    const int64_t lateBy = OrcRcTruncate<int32_t>(static_cast<double>(excess) / model.bitsPerTick_ + 0.5);
    ORC_TRY(OrcRcCpbRangeListAppend(list, {{segment.firstDecodeOdrIdx, end - 1}, -lateBy}));
  }
  return OrcOk;
}

OrcStatus OrcRcCpbFindUnderflows(const OrcRcCpbModel& model, OrcRcCpbRangeList& list, OrcRcUnitRange frames,
                                 OrcRcCpbDirection direction) {
  const bool startsOver = !list.empty() && frames.first == 0;
  if (startsOver || frames.first >= frames.last || frames.last >= StoredFrames(model)) return OrcErrBadData;
  return AddRanges(model, list, frames, direction);
}

void OrcRcCpbReplay(OrcRcCpbModel& model, OrcRcUnitRange frames) {
  const uint32_t stored = StoredFrames(model);
  if (frames.first == 0 || frames.first > frames.last || frames.last >= stored) return;
  const auto removalOf = [&](uint32_t unit) { return OrcRcCpbUnitAt(model, unit)->removalTime; };
  const auto durationOf = [&](uint32_t unit) { return static_cast<uint32_t>(removalOf(unit + 1) - removalOf(unit)); };

  model.last_ = *OrcRcCpbUnitAt(model, frames.first - 1);
  model.last_.finalArrival = model.last_.removalTime;
  OrcRcCpbUnitStore(model, frames.first - 1, model.last_);
  model.numFrames_ = frames.first;
  model.prevDurationTicks_ = durationOf(frames.first - 1);

  // The segments have counted these frames already.
  const uint32_t segments = std::exchange(model.numSegments_, 0);
  const uint32_t nextUnit = std::exchange(model.nextUnitIdx_, frames.first);
  for (uint32_t unit = frames.first; unit < stored; ++unit) {
    if (unit > frames.last && model.last_.finalArrival >= removalOf(frames.last)) break;
    OrcRcCpbUpdate(model, OrcRcCpbUnitAt(model, unit)->bits, durationOf(unit), false);
  }
  model.nextUnitIdx_ = nextUnit;
  model.numSegments_ = segments;
}

OrcStatus OrcRcCpbScan(OrcRcCpbModel& model, const OrcRcModel& log, bool prune, OrcRcCpbRangeList& list) {
  list.clear();
  if (StoredFrames(model) == 0) return OrcOk;
  const OrcRcUnitRange all = {0, StoredFrames(model) - 1};
  ORC_TRY(AddRanges(model, list, all, OrcRcCpbDirection::kForward));
  if (list.size() > 1) ORC_TRY(RescanBehindEachRange(model, list));
  WidenShortIntraRanges(log, list);
  if (list.empty()) ORC_TRY(AddRanges(model, list, all, OrcRcCpbDirection::kBackward));

  if (model.scheduleCapBits_[0] == 0 || model.scheduleWindowTicks_[0] == 0) return OrcOk;
  MeasureWindows(model, list);
  if (prune) OrcRcCpbRangeListPrune(list, model.scheduleCapBits_[0]);
  return OrcOk;
}

}  // namespace orcane
