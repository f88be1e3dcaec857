// The measures of a run whose frame types have been laid out anew.

#include <algorithm>
#include <array>

#include "orcane/encoder/planning/type_plan.h"
#include "orcane/encoder/preanalysis/temporal_stats.h"

namespace orcane {
namespace {

using Type = OrcFrameType;

// What a frame is to the frames around it.
enum class Kind { kPlain, kSceneStart, kComplexP, kSpacedIdr, kSpacedI, kPyramidBase, kPyramidBranch };

// In 256ths, for the offsets -5..5.
constexpr std::array<uint32_t, 11> kMeasureFactors = {192, 200, 210, 222, 236, 256, 276, 290, 302, 312, 320};
constexpr int kLargestOffset = 5;
constexpr int kAnchorOffset = -5;
constexpr int kPyramidBaseOffset = -2;

// Offset -5 reads the first entry, 192, or three quarters; 0 leaves a measure as it is. Nothing
// checks the index, so offsets must stay within -5..5.
constexpr uint32_t Factor(int offset) { return kMeasureFactors[offset + kLargestOffset]; }
// The cap comes before the cast, which would otherwise drop the high bits.
uint16_t Capped(uint32_t measure) { return static_cast<uint16_t>(std::min<uint32_t>(measure, kOrcRcMaxMeasure)); }

// Goes through the log frame by frame, rewriting types and measures in place. Each frame is
// measured, classified and scaled, while `anchor_` and `sceneStart_` carry over what later frames
// may still take back. Frames must therefore be visited in the order that Visit returns.
class MeasureSweep {
 public:
  MeasureSweep(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings)
      : log_(lookahead.rateLog),
        types_(log_.frameTypeOfFrame_),
        measures_(log_.measureOfFrame_),
        structure_(lookahead.structure),
        settings_(settings) {}

  // Returns the frame to visit next, which lies further back when an I frame has moved.
  uint32_t Visit(uint32_t frame) {
    // Classify rewrites the type in the log, and the anchor needs the one from before.
    const Type type = types_[frame];
    // This comes before Classify because it adds the frame's own change to the anchor, which the
    // tests for stale and vain anchors read. It works from other records than `measures_`, so a
    // second visit does not scale a frame twice.
    const uint32_t measure = Measure(frame);
    const Kind kind = Classify(frame);
    if (kind == Kind::kSceneStart) CloseScene(frame);
    if (kind == Kind::kSpacedI && AnchorWasInVain(frame)) {
      types_[frame] = Type::kP;
      types_[anchor_.frame] = Type::kI;
      measures_[anchor_.frame] = anchor_.measure;
      frame = anchor_.frame;
    }
    // The old measure is saved before the next line overwrites it, and `changeSince` starts again
    // from 0.
    if (kind != Kind::kPlain && kind != Kind::kPyramidBranch) anchor_ = {frame, type, measures_[frame]};
    // An anchor with a measure of 400 gets 192 * 400 / 256 = 300.
    measures_[frame] = Capped(Factor(OffsetOf(kind, frame)) * measure >> 8);
    return frame + 1;
  }

 private:
  // The last frame that was given a finer QP for the sake of those behind it.
  struct Anchor {
    uint32_t frame = 0;
    // An IDR is never in vain, so nothing is taken back before the first real anchor.
    Type type = Type::kIdr;
    uint16_t measure = 0;      // Before that.
    uint64_t changeSince = 0;  // The sum of the temporal measures of the frames behind it.
  };

  uint32_t Measure(uint32_t frame) {
    const bool* const cut = &log_.groupStartOfFrame_[frame];
    // Both limits keep the history inside the log: frame 0 has a past of at most 1, and the last
    // frame has no future.
    const auto maxPast = static_cast<int>(std::min(settings_.extraHistory + settings_.bPictures + 1u, frame + 1));
    const auto maxFuture =
        static_cast<int>(std::min<uint32_t>(settings_.lookaheadDepth, log_.maxNumFrames_ - 1 - frame));
    OrcPreCostHistory history = {&log_.measure2OfFrame_[frame], cut};
    while (history.pastCount < maxPast && !cut[-history.pastCount]) ++history.pastCount;
    while (history.futureCount < maxFuture && !cut[++history.futureCount]) continue;

    stats_.weightedDevRoot_ = log_.measure3OfFrame_[frame];
    OrcPreTemporalComplexity(stats_, history, settings_.decodeCostControl);
    anchor_.changeSince += stats_.temporalMeasure_;
    return stats_.complexityRoot_;
  }

  // Also gives key frames their final types.
  Kind Classify(uint32_t frame) {
    constexpr uint64_t kChangeForNewAnchor = 3001;
    constexpr uint32_t kAnchorSpacing = 6;
    const bool hierarchical = structure_.planStructure == OrcPlanStructure::kHierarchical;
    const Type type = types_[frame];
    if (type == Type::kISceneCut) {
      types_[frame] = Type::kI;
      return hierarchical ? Kind::kPlain : Kind::kSpacedI;
    }

    Kind kind = Kind::kPlain;
    // A movable IDR does not open a scene, even at a group start, but still becomes a plain IDR
    // below.
    if (type != Type::kIdrMovable && log_.groupStartOfFrame_[frame]) {
      kind = hierarchical ? Kind::kPyramidBase : Kind::kSceneStart;
    } else if (!hierarchical && (type == Type::kIdrFixed || type == Type::kIdrForced)) {
      kind = Kind::kSpacedIdr;
    }
    if (OrcFrameTypeIsIdr(type) || log_.groupStartOfFrame_[frame]) types_[frame] = Type::kIdr;

    if (settings_.planKindsByLevel) return ClassifyByLevel(frame);
    // After an anchor at frame 10, a P can become the next one from frame 17 on, given enough
    // change.
    const bool anchorIsStale = anchor_.changeSince >= kChangeForNewAnchor && frame > anchor_.frame + kAnchorSpacing;
    return structure_.planComplexAnchors && type == Type::kP && anchorIsStale ? Kind::kComplexP : kind;
  }

  Kind ClassifyByLevel(uint32_t frame) {
    constexpr int kDeepestPyramid = 6;
    const OrcTemporalLayers layers = log_.temporalLevelOfFrame_[frame];
    if (layers.layer > 1) return Kind::kPyramidBranch;
    const bool staysPeriodic = layers.layer == 1 && layers.count >= kDeepestPyramid;
    if (types_[frame] == Type::kIPeriodic && !staysPeriodic) types_[frame] = Type::kI;
    return Kind::kPyramidBase;
  }

  // A P anchor has not paid off when an intra frame follows soon, or after little change.
  bool AnchorWasInVain(uint32_t frame) const {
    constexpr uint32_t kPayOffFrames = 9;
    constexpr uint64_t kPayOffChange = 1000;
    // Both conditions must hold: an anchor at frame 10 pays off from frame 20 on, with a change of
    // at least 1000.
    const bool paidOff = frame > anchor_.frame + kPayOffFrames && anchor_.changeSince >= kPayOffChange;
    return OrcApiFrameTypeIsP(anchor_.type) && !paidOff;
  }

  // Takes back what was granted to anchors that the new scene cuts short.
  void CloseScene(uint32_t nextStart) {
    constexpr uint32_t kShortScene = 6;
    // A scene from frame 100 counts as short if the next starts by 105. The zero test exempts a
    // scene that starts at frame 0.
    if (sceneStart_ != 0 && nextStart < sceneStart_ + kShortScene) {
      // Dividing by the factor undoes it: 300 becomes 400 again. It must precede the restoring
      // below, or a measure already restored would be enlarged.
      measures_[sceneStart_] = Capped(measures_[anchor_.frame] * 256u / Factor(kAnchorOffset));
    }
    sceneStart_ = nextStart;
    if (AnchorWasInVain(nextStart)) measures_[anchor_.frame] = anchor_.measure;
  }

  int OffsetOf(Kind kind, uint32_t frame) const {
    switch (kind) {
      case Kind::kPlain:
        return 0;
      case Kind::kPyramidBase:
        return kPyramidBaseOffset;
      case Kind::kPyramidBranch:
        // In a pyramid of depth 4, layers 2, 3 and 4 get offsets 0, 1 and 2. The lower clamp keeps
        // branches from being treated as finer than plain frames.
        return std::clamp(log_.temporalLevelOfFrame_[frame].layer - structure_.bPyramidDepth + 2, 0, kLargestOffset);
      default:
        return kAnchorOffset;
    }
  }

  OrcRcModel& log_;
  OrcBuffer<Type>& types_;
  OrcBuffer<uint16_t>& measures_;
  const OrcEncPlanStructureSettings& structure_;
  const OrcEncoderSettings& settings_;
  OrcPreMbStats stats_;
  Anchor anchor_;
  uint32_t sceneStart_ = 0;
};

}  // namespace

void OrcEncPlanRedoMotion(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings) {
  if (settings.lookaheadDepth == 0 || settings.lookaheadMotion == 0 || settings.temporalStatistics == 0) return;
  MeasureSweep sweep(lookahead, settings);
  // Visit sets the next frame itself, as it may step back.
  for (uint32_t frame = 0; frame < lookahead.frameCapacity;) frame = sweep.Visit(frame);
}

}  // namespace orcane
