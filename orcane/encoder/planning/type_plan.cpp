#include "orcane/encoder/planning/type_plan.h"

#include <algorithm>
#include <bit>

namespace orcane {
namespace {

using Type = OrcFrameType;

constexpr uint32_t kLongestBRun = 31;

bool IsSceneCut(const OrcRcModel& log, uint32_t frame) {
  constexpr uint8_t kLowestCutScore = 86;
  return log.intraPctOfFrame_[frame] >= kLowestCutScore;
}

bool IsIntraReference(Type type) {
  return OrcApiFrameTypeIsIntra(type) && type != Type::kINonRef && type != Type::kINonRefVariant;
}

bool IsPeriod(uint32_t period) { return period != 0 && period != kOrcEndlessPeriod; }

struct Place {
  Type type;
  int level = 0;
};

// A group is filled with the largest whole pyramids that fit, and a P frame behind each.
Place PyramidPlace(uint32_t groupSize, uint32_t position) {
  for (;;) {
    const uint32_t span = std::bit_floor(groupSize + 1);
    if (position + 1 == span) return {Type::kP};
    if (position < span) {
      const int height = std::countr_one(position);
      return {OrcFrameTypeInPyramid(height), std::countr_zero(span) - height};
    }
    position -= span;
    groupSize -= span;
  }
}

class TypeLayout {
 public:
  explicit TypeLayout(OrcEncLookahead& lookahead)
      : log_(lookahead.rateLog),
        types_(log_.frameTypeOfFrame_),
        structure_(lookahead.structure),
        hierarchical_(structure_.planStructure == OrcPlanStructure::kHierarchical) {}

  void Run() {
    MarkSceneCuts();
    if (IsPeriod(structure_.keyInterval)) SpaceEvenly(structure_.keyInterval, Type::kIdrFixed);
    if (IsPeriod(structure_.iPeriod) && !hierarchical_) SpaceEvenly(structure_.iPeriod, Type::kISceneCut);
    ForEachRun(OrcApiFrameTypeIsIntra, [&](uint32_t start, uint32_t end) { LayOutRun(start, end); });
  }

 private:
  void Set(uint32_t frame, Place place) {
    types_[frame] = place.type;
    log_.temporalLevelOfFrame_[frame] = {static_cast<uint8_t>(place.level), structure_.bPyramidDepth};
  }

  // A run is a frame that `isBoundary`, and the others up to the next such frame. Calls visit(first, last).
  template <class Visit>
  void ForEachRun(bool (*isBoundary)(Type), Visit visit) {
    for (uint32_t start = 0, end = 0; start < log_.maxNumFrames_; start = ++end) {
      while (end + 1 < log_.maxNumFrames_ && !isBoundary(types_[end + 1])) ++end;
      if (end > start) visit(start, end);
    }
  }

  // In a burst of cuts only the first two and the last are worth predicting from.
  void MarkSceneCuts() {
    Set(0, {Type::kIdr});
    log_.groupStartOfFrame_[0] = true;
    uint32_t burstStart = 0;
    for (uint32_t frame = 1; frame < log_.maxNumFrames_; ++frame) {
      const bool cut = log_.groupStartOfFrame_[frame] = IsSceneCut(log_, frame);
      Type type = cut ? Type::kIdr : Type::kP;
      if (!cut) {
        burstStart = frame + 1;
      } else if (frame > 1 && types_[frame - 1] == Type::kIdr) {
        if (frame - 1 == burstStart) {
          type = Type::kIdrMovable;
        } else {
          Set(frame - 1, {Type::kINonRef, 1});
          log_.groupStartOfFrame_[frame - 1] = false;
        }
      }
      Set(frame, {types_[frame] == Type::kIdrForced ? Type::kIdrForced : type});
    }
  }

  void SpaceEvenly(uint64_t period, Type type) {
    ForEachRun(IsIntraReference, [&](uint32_t start, uint32_t end) {
      const uint32_t length = end - start;
      if (length <= period) return;
      const uint64_t pieces = (period + length) / period;
      const auto step = static_cast<uint32_t>((pieces + length) / pieces);
      for (uint32_t frame = start + step; frame <= end; frame += step) Set(frame, {type});
    });
  }

  void LayOutRun(uint32_t start, uint32_t end) {
    // Such a run, at the very start of the stream, keeps its P frames.
    const bool staysPlain = end == 2 && end + 1 < log_.maxNumFrames_ && types_[end + 1] == Type::kISceneCut;
    if (structure_.bFrames == 0 || staysPlain) return;

    uint64_t lastIntra = start;
    for (uint32_t anchor = start; anchor <= end; ++anchor) {
      if (hierarchical_ && anchor > start && IsPeriod(structure_.iPeriod) && lastIntra + structure_.iPeriod <= anchor) {
        Set(anchor, {Type::kIPeriodic});
        lastIntra = anchor;
      }
      if (anchor == end) break;
      const uint32_t last = LastOfGroup(anchor, end);
      FillGroup(anchor, last, last == end && NothingFollowsToLeanOn(end));
      anchor = last;
    }
  }

  bool NothingFollowsToLeanOn(uint32_t frame) const {
    return frame + 1 == log_.maxNumFrames_ || OrcFrameTypeIsIdr(types_[frame + 1]);
  }

  // Where complexity counts, a group ends before a complex frame, or once it has gathered enough.
  uint32_t LastOfGroup(uint32_t anchor, uint32_t end) const {
    constexpr uint32_t kMaxFrameComplexity = 250;
    constexpr uint32_t kFullGroupComplexity = 700;
    const uint32_t limit = std::min(anchor + std::min<uint32_t>(structure_.bFrames, kLongestBRun), end);
    if (structure_.planStructure != OrcPlanStructure::kComplexityLimited) return limit;
    uint32_t sum = 0;
    uint32_t last = anchor + 1;
    for (; last < limit; ++last) {
      sum += log_.measure2OfFrame_[last];
      if (sum >= kFullGroupComplexity || log_.measure2OfFrame_[last + 1] > kMaxFrameComplexity) break;
    }
    return last;
  }

  // A `closed` group must take its last frame for its anchor.
  void FillGroup(uint32_t anchor, uint32_t last, bool closed) {
    const uint32_t size = last - anchor - closed;
    if (size == 0) Set(last, {Type::kPNonRef, 1});
    for (uint32_t position = 0; position < size; ++position) {
      Place place = hierarchical_ ? PyramidPlace(size, position) : Place{Type::kBNonRefLevel1, 1};
      if (structure_.pInsteadOfB != 0) place = {Type::kPNonRef};
      Set(anchor + 1 + position, place);
    }
  }

  OrcRcModel& log_;
  OrcBuffer<Type>& types_;
  const OrcEncPlanStructureSettings& structure_;
  const bool hierarchical_;
};

}  // namespace

void OrcEncPlanRedoFrameTypes(OrcEncLookahead& lookahead) { TypeLayout(lookahead).Run(); }

void OrcEncPlanSceneCutTypes(OrcRcModel& log) {
  for (uint32_t frame = 0; frame < log.maxNumFrames_; ++frame) {
    Type& type = log.frameTypeOfFrame_[frame];
    if (!IsSceneCut(log, frame) || OrcApiFrameTypeIsIntra(type)) continue;
    type = OrcFrameTypeIsReferenceKind(type) ? Type::kIVariant : Type::kINonRefVariant;
  }
}

void OrcEncPlanIntervalsToP(OrcEncLookahead& lookahead) {
  OrcRcModel& log = lookahead.rateLog;
  for (const OrcRcCpbRange& underflow : lookahead.underflows) {
    for (uint32_t unit = std::max(underflow.first, 1u); unit <= underflow.last; ++unit) {
      Type& type = log.frameTypeOfFrame_[log.displayOdrIdxOfUnit_[unit]];
      if (OrcApiFrameTypeIsIntra(type)) type = IsIntraReference(type) ? Type::kP : Type::kPNonRef;
    }
  }
}

}  // namespace orcane
