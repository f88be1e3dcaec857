/*
 * Routes each picture to the decision that fits the state of the plan, and writes the result to
 * the picture or into the plan. Without a plan, patterns or motion analysis type the picture
 * directly. A recording pass stores such decisions in the plan and gives the pictures a fixed
 * pattern, and an applying pass reads the types back. The counters and the last key pictures live
 * in OrcGopDecider, so it must be initialised first and then see the pictures in order.
 */
#include "orcane/encoder/preanalysis/gop_decider.h"

#include "orcane/common/parameter_sets.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

using Type = OrcFrameType;

bool AnalysesMotion(const OrcEncoderSettings& settings) { return settings.gopAnalysis == 1; }

uint32_t PicturesIn(float seconds, float frameRate, const OrcEncoderSettings& settings) {
  // Whole frames are counted first and then doubled, so a period in fields is even: 0.5 s at 30
  // frames per second gives 15 frames or 30 fields.
  return OrcRcTruncate<uint32_t>(seconds * frameRate) * (settings.fieldCoding ? 2 : 1);
}

void OrcGopSetPeriods(OrcGopDecider& gop, const OrcEncoderSettings& settings) {
  gop.idrPeriod_ = settings.keyInterval;
  gop.idrInterval_ = settings.keyIntervalSeconds;
  gop.iPeriod_ = settings.iPeriod;
  if ((settings.iPeriod == 0 || settings.iPeriod == kOrcNoPeriod) && settings.iPeriodSeconds != kOrcPeriodSecondsOff) {
    gop.iPeriod_ = PicturesIn(settings.iPeriodSeconds, settings.frameRate, settings);
  }
}

// Periods that were given in seconds follow the rate of the first picture.
void OrcGopUpdatePeriods(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcAnalysedPicture& picture) {
  // Only picture 0 can change the periods; a later change of rate leaves them as they are.
  if (picture.displayOdrIdx != 0 || picture.frameRate == settings.frameRate) return;
  if (settings.keyInterval == 0) gop.idrPeriod_ = PicturesIn(settings.keyIntervalSeconds, picture.frameRate, settings);
  if (settings.iPeriod == 0 && picture.frameRate != 0 && settings.iPeriodSeconds != 0) {
    gop.iPeriod_ = PicturesIn(settings.iPeriodSeconds, picture.frameRate, settings);
  }
}

// Both fields of a frame play the same part in the prediction structure, and only the first can be an IDR picture.
OrcGopChoice SecondFieldChoice(const OrcGopDecider& gop, OrcGopChoice first) {
  // An intra first field is followed by a P field, unless a period of 1 asks for intra pictures
  // throughout. Other types are repeated, and the layer is kept in both cases.
  if (OrcApiFrameTypeIsIntra(first.type)) first.type = gop.idrPeriod_ == 1 || gop.iPeriod_ == 1 ? Type::kI : Type::kP;
  return first;
}

// A forced key frame leaves the picture before it nothing to wait for.
void OrcGopDemoteNonRef(OrcGopDecider& gop, OrcAnalysedPicture& before) {
  if (before.isReference) return;
  before.ApplyCodingType(OrcGopSetCodingType(Type::kP, before.TemporalLayer(), gop.levels_));
  // The picture now counts as an anchor. An IDR picture that waits for an anchor is given by
  // ChooseType only at the count 1.
  gop.analysisCount_ = 1;
}

// The same, in a plan that is recording.
void OrcGopMarkP(OrcGopDecider& gop, const OrcPrePlan& plan, const OrcAnalysedPicture& before) {
  // A recording pass puts plain types on the pictures, so the plan has to say whether this one is
  // a reference. A picture outside the plan counts as one and is left alone.
  if (OrcGopIsReference(plan, before)) return;
  plan.SetType(before.displayOdrIdx, Type::kP);
  gop.analysisCount_ = 1;
}

OrcGopChoice ChooseByPattern(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                             const OrcGopPictures& pictures) {
  const OrcAnalysedPicture& picture = *pictures.current;
  OrcGopCues cues = {.sceneCut = settings.sceneCutKeys > 0 && picture.sceneChange};
  if (settings.bPyramidDepth != 0) {
    if (pictures.next) cues.nextCost = pictures.next->mbAnalysisMap.frameCost_;
    return OrcGopPickTypeHierarchical(gop, picture, cues);
  }
  // A stream whose rate follows the network cannot afford key pictures that nobody asked for.
  cues.allowKeys = !settings.rcRateTracking || picture.forceKeyFrame || plan.Recording();
  return OrcGopPickTypeSimple(gop, picture, cues);
}

OrcGopChoice ChooseByMotion(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                            const OrcAnalysedPicture& picture) {
  // The passes that follow a plan get a reordering window for the longest run; a single pass must keep to its own.
  return OrcGopDecideAnalysed(gop, picture,
                              {.sceneCut = picture.sceneChange,
                               .keysWaitForAnchor = settings.sceneCutKeys != 0,
                               .longestRun = plan.Recording() ? INT32_MAX : settings.bFrames});
}

// The key picture must be noted in the state before this call, so that an IDR picture gets the
// distance 0 from itself.
void Apply(OrcAnalysedPicture& picture, const OrcPicCodingType& type, uint32_t lastIdrFrame) {
  picture.ApplyCodingType(type);
  picture.idrDistance = picture.displayOdrIdx - lastIdrFrame;
}

// Decides the picture whose turn it is. The decision goes into the plan when that is recording.
void OrcGopDecideDirect(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                        const OrcGopPictures& pictures) {
  const bool byMotion = AnalysesMotion(settings);
  // Motion analysis decides on the newest picture, so the one before it is the second newest. The
  // patterns decide at the current position, where the look-ahead can still be consulted.
  OrcAnalysedPicture* const picture = byMotion ? pictures.newest : pictures.current;
  OrcAnalysedPicture* const before = byMotion ? pictures.secondNewest : pictures.previous;
  if (!picture) return;

  OrcGopUpdatePeriods(gop, settings, *picture);
  // A second field neither moves the pattern on nor lengthens a run. It reuses lastChoice_, so its
  // first field must be the latest picture decided before it.
  if (!picture->isSecondField) {
    if (picture->forceKeyFrame && before) {
      if (plan.Recording()) {
        OrcGopMarkP(gop, plan, *before);
      } else {
        OrcGopDemoteNonRef(gop, *before);
      }
    }
    // The retyping above has to come first, since it resets the count that ChooseByMotion reads.
    gop.lastChoice_ =
        byMotion ? ChooseByMotion(gop, settings, plan, *picture) : ChooseByPattern(gop, settings, plan, pictures);
  }
  const OrcGopChoice choice = picture->isSecondField ? SecondFieldChoice(gop, gop.lastChoice_) : gop.lastChoice_;
  const OrcPicCodingType type = OrcGopSetCodingType(choice.type, choice.layer, gop.levels_);
  if (!plan.Recording()) {
    Apply(*picture, type, gop.lastIdrFrame_);
  } else if (plan.Covers(picture->displayOdrIdx)) {
    // The picture itself is not touched while recording. Outside the plan the decision is dropped,
    // though the state in gop has already moved on.
    plan.log->frameTypeOfFrame_[picture->displayOdrIdx] = choice.type;
    plan.log->temporalLevelOfFrame_[picture->displayOdrIdx] = type.temporalLayers;
  }
}

void OrcGopPlanRecordCut(const OrcPrePlan& plan, const OrcAnalysedPicture& picture) {
  if (plan.Covers(picture.displayOdrIdx)) plan.log->groupStartOfFrame_[picture.displayOdrIdx] = picture.sceneChange;
}

void OrcGopPlanOne(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                   const OrcGopPictures& pictures) {
  if (pictures.newest) OrcGopPlanRecordCut(plan, *pictures.newest);
  OrcGopDecideDirect(gop, settings, plan, pictures);
}

void OrcGopDecideBasic(const OrcGopDecider& gop, const OrcEncoderSettings& settings, OrcAnalysedPicture& picture) {
  const OrcGopChoice choice = OrcGopPickType(gop, picture, settings.basicPatternB);
  // Picture 0 is the only IDR picture in this pattern, so distances are counted from 0.
  Apply(picture, OrcGopSetCodingType(choice.type, choice.layer, gop.levels_), 0);
}

// A picture that the plan does not reach becomes a P picture.
void OrcGopSetTypeFrame(OrcGopDecider& gop, const OrcPrePlan& plan, OrcAnalysedPicture& picture) {
  OrcPicCodingType type = OrcGopSetCodingType(Type::kP, 0, gop.levels_);
  if (const uint32_t frame = picture.displayOdrIdx; plan.Covers(frame)) {
    const OrcTemporalLayers layers = plan.log->temporalLevelOfFrame_[frame];
    type = OrcGopSetCodingType(plan.log->frameTypeOfFrame_[frame], layers.layer, layers.count);
  }
  // Keeps lastIdrFrame_ up to date in a pass that decides nothing itself, because Apply measures
  // the distance from it.
  OrcGopNoteKeyPicture(gop, picture, type.frameType);
  Apply(picture, type, gop.lastIdrFrame_);
}

// Records the decisions into the plan, or applies those that it holds.
void OrcGopDecideWithPlan(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                          const OrcGopPictures& pictures) {
  OrcAnalysedPicture* const current = pictures.current;
  if (plan.Applying()) {
    if (current) OrcGopSetTypeFrame(gop, plan, *current);
    return;
  }
  if (settings.planFrameTypes == 1 && settings.sceneCutKeys > 0) {
    // The planner will lay out all types itself, around the key frames that the caller demands.
    if (current && current->forceKeyFrame) plan.SetType(current->displayOdrIdx, Type::kIdrForced);
  } else if (settings.planFrameTypes <= 1) {
    OrcGopPlanOne(gop, settings, plan, pictures);
  }
  // Whatever goes into the plan, the picture gets its type from the fixed pattern. That step reads
  // gop without changing it, so it does not disturb the decisions being recorded.
  if (current) OrcGopDecideBasic(gop, settings, *current);
}

}  // namespace

OrcStatus OrcGopDeciderInit(OrcGopDecider& gop, const OrcEncoderSettings& settings) {
  gop = {};
  gop.bFrames_ = settings.bPictures;
  // A pyramid depth is used as the number of layers. Otherwise B pictures take a second layer
  // beside that of their anchors.
  gop.levels_ = settings.bPyramidDepth != 0 ? settings.bPyramidDepth : settings.bFrames > 0 ? 2 : 1;
  gop.nonRefKind_ = settings.pInsteadOfB;
  gop.bSlicesAllowed_ = settings.spsProfileIdc != kProfileBaseline;
  gop.keyGuard_ = settings.decodeCostControl;
  OrcGopSetPeriods(gop, settings);
  // Only the motion analysis needs the picture and the maps that follow.
  if (!AnalysesMotion(settings)) return OrcOk;

  ORC_TRY(gop.lastReference_.OrcPicPlanesCreate(settings.width, settings.codedHeight));
  ORC_TRY(OrcMbAnalysisMapCreate(gop.motionMap_, settings.width, settings.codedHeight));
  // Holds one value for each macroblock, so the map must have its count first.
  return gop.mbMotion_.AllocateCleared(gop.motionMap_.mbCount);
}

void OrcGopDecideFrame(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                       const OrcGopPictures& pictures) {
  if (plan.state == OrcPlanState::kNone) {
    OrcGopDecideDirect(gop, settings, plan, pictures);
  } else {
    OrcGopDecideWithPlan(gop, settings, plan, pictures);
  }
}

bool OrcGopIsReference(const OrcPrePlan& plan, const OrcAnalysedPicture& picture) {
  if (!plan.Recording()) return picture.isReference;
  const uint32_t frame = picture.displayOdrIdx;
  // A picture outside the plan counts as a reference, in line with OrcGopSetTypeFrame, which makes
  // it a P picture.
  return !plan.Covers(frame) || OrcFrameTypeIsReferenceKind(plan.log->frameTypeOfFrame_[frame]);
}

}  // namespace orcane
