/*
 * Builds and serves the state that the passes of one encode share. Creation checks the settings,
 * then sizes the log, the plan and the optional buffer and bucket models for the same number of
 * frames. Coded frames enter the log through OrcEncLookaheadLogFrame; OrcEncLookaheadPlannedFrame
 * joins them with the plan's QPs, and OrcEncLookaheadFitLevel replays their sizes through a fresh
 * buffer model. Both therefore need a log that has been filled since the last reset.
 */
#include "orcane/encoder/lookahead.h"

#include <algorithm>

#include "orcane/encoder/level_limits.h"

namespace orcane {
namespace {

// Reads planTargetSet, so that flag must be set before the call. The schedules are set only when
// there is a target, because only then is the buffer checked.
OrcStatus CreateBuffer(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings) {
  OrcRcCpbConfig config = OrcRcCpbConfigFromSettings(settings);
  config.capacity = lookahead.frameCapacity;
  ORC_TRY(OrcRcCpbCreate(lookahead.buffer, config));
  OrcRcCpbSetLevels(*lookahead.buffer, settings.cpbPartialDelay, settings.cpbMinimumMargin);
  lookahead.intraOverrunCheck = settings.cpbIntraOverrunCheck;
  lookahead.bufferCheckOn = lookahead.planTargetSet;
  if (lookahead.bufferCheckOn) OrcRcCpbSetSchedules(*lookahead.buffer, settings);
  return OrcOk;
}

OrcStatus CreateBucket(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings) {
  lookahead.bucket = std::make_unique<OrcLeakyBucket>();
  ORC_TRY(OrcLeakyBucketCreate(*lookahead.bucket, settings.decodeCostBucketLength, lookahead.frameCapacity));
  lookahead.bucket->constantMode = settings.cpbPartialDelay;
  lookahead.bucket->trackMinimum = settings.cpbMinimumMargin;
  return OrcOk;
}

// The budgets stand in the order measuring, quick, full. With a passCount of 3, a checked buffer
// at 2 Mbit/s and a bit rate of 1 Mbit/s, the buffer is tight, min(4, 3) = 3 passes are planned,
// and the result is {1, 0, 3}, or {1, 3, 1} for a series of quick passes. The 64-bit factor keeps
// three times the bit rate from wrapping.
std::array<uint32_t, 3> PassBudgets(const OrcEncoderSettings& settings, bool bufferCheckOn) {
  const bool tightBuffer = bufferCheckOn && settings.cpbBitRate < uint64_t{3} * settings.bitRate;
  const uint32_t planned = std::min<uint32_t>(tightBuffer ? 4 : 2, settings.passCount);
  if (!settings.planScheduleSeries) return {1, 0, planned};
  return {1, settings.passCount == 1 ? 0 : planned, 1};
}

// Runs the logged sizes in decode order through a new model at the level's highest rate and buffer
// size, so the encoder's own buffer model is left untouched. A level whose model cannot be set up
// counts as underflowing and is passed over.
bool Underflows(const OrcRcModel& log, const OrcLevelLimits& level, double frameRate) {
  OrcRcCpbModel model;
  const OrcRcCpbConfig withoutHistory = {OrcLevelMaxBitRate(level), OrcLevelMaxCpbBits(level), false, frameRate};
  if (OrcRcCpbInit(model, withoutHistory) != OrcOk) return true;
  for (uint32_t i = 0; i < log.maxNumFrames_; ++i) {
    if (OrcRcCpbUpdate(model, log.bitsOfUnit_[i], OrcRcCpbFrameTicks(model, log.frameRateOfUnit_[i]), false))
      return true;
  }
  return false;
}

OrcStatus OrcEncLookaheadInit(OrcEncLookahead& lookahead, uint32_t frameCapacity, const OrcEncoderSettings& settings) {
  // The plan starts from a single defaultQp, so settings with different QPs per picture type could
  // not be carried over.
  const bool oneQp = settings.qpI == settings.qp && settings.qpP == settings.qp && settings.qpB == settings.qp;
  if (!oneQp || frameCapacity == 0 || frameCapacity >= kOrcUnknownFrameCount) return OrcErrParam;
  const bool workersCanCode = settings.frameThreadSlices > 0 && settings.workerCount > 0;  // The planned passes.
  if (settings.frameThreadsRequested && !workersCanCode) return OrcErrParam;
  if (settings.sizeGuard) return OrcErrParam;  // Frames that it drops would shift those of the plan.
  if (settings.planFileName) return OrcErrPlanFile;

  lookahead.frameCapacity = frameCapacity;
  // These flags come before CreateBuffer, which derives bufferCheckOn from planTargetSet.
  lookahead.planTargetSet = settings.measureTarget > 0;
  lookahead.analysesGops = settings.gopAnalysis == 1;
  lookahead.scheduleState = settings.planScheduleSeries;
  ORC_TRY(OrcRcModelCreate(lookahead.rateLog, frameCapacity, settings));
  if (settings.frameUserData) lookahead.userData.OrcEncUserDataTableInit(frameCapacity);
  if (settings.cpbSeconds > 0) ORC_TRY(CreateBuffer(lookahead, settings));
  if (settings.decodeCostControl && settings.decodeCostBucketLength > 0) ORC_TRY(CreateBucket(lookahead, settings));
  // Has to follow CreateBuffer: bufferCheckOn gets its value there, and stays false when no buffer
  // is asked for.
  lookahead.passBudgets = PassBudgets(settings, lookahead.bufferCheckOn);
  // A negative measureTarget is stored as 0 instead of wrapping to a large unsigned value.
  lookahead.plan = {.entryCount = frameCapacity,
                    .target = static_cast<uint16_t>(std::max<int>(settings.measureTarget, 0)),
                    .defaultQp = static_cast<int8_t>(settings.qp),
                    .scheduleChecks = settings.scheduleChecks};
  lookahead.structure = {settings.bPyramidDepth,      settings.pInsteadOfB, settings.bFrames,
                         settings.keyInterval,        settings.iPeriod,     settings.planStructure,
                         settings.planComplexAnchors, settings.fieldCoding};
  return OrcOk;
}

}  // namespace

OrcStatus OrcEncLookaheadCreate(uint32_t frameCapacity, const OrcEncoderSettings& settings,
                                std::unique_ptr<OrcEncLookahead>& lookahead) {
  // Dropping the old object first means that the caller holds null after a failure, never a stale
  // or half-built state.
  lookahead.reset();
  auto created = std::make_unique<OrcEncLookahead>();
  ORC_TRY(OrcEncLookaheadInit(*created, frameCapacity, settings));
  lookahead = std::move(created);
  return OrcOk;
}

// Stored user data is forgotten only for a measuring pass, so later passes still find it.
// passState is not changed here, nor are the plan and its progress.
void OrcEncLookaheadReset(OrcEncLookahead& lookahead, OrcPassState pass) {
  if (pass == OrcPassState::kMeasuring) lookahead.userData.ForgetStores();
  OrcRcModelReset(lookahead.rateLog);
  if (lookahead.buffer) OrcRcCpbRestart(*lookahead.buffer);
  if (lookahead.bucket) OrcLeakyBucketRestart(*lookahead.bucket);
}

// Every pass but the measuring one counts as applying the plan, the decoding cost pass included.
OrcPlanState OrcEncLookaheadIsOff(const OrcEncLookahead* lookahead) {
  if (!lookahead) return OrcPlanState::kNone;
  return lookahead->passState == OrcPassState::kMeasuring ? OrcPlanState::kRecording : OrcPlanState::kApplying;
}

OrcPrePlan OrcEncLookaheadPrePlan(OrcEncLookahead* lookahead) {
  if (!lookahead) return {};
  // The log is lent by pointer, so the result must not outlive the lookahead.
  return {OrcEncLookaheadIsOff(lookahead), &lookahead->rateLog, lookahead->passState == OrcPassState::kDecodeCost};
}

// All four QPs get the same value, which keeps the condition that creation checks. Without a plan
// target the caller's measureTarget stays as it was.
void OrcEncLookaheadApplySettings(const OrcEncLookahead& lookahead, OrcEncoderSettings& settings) {
  if (lookahead.planTargetSet) settings.measureTarget = static_cast<int16_t>(lookahead.plan.target);
  settings.qp = settings.qpI = settings.qpP = settings.qpB = lookahead.plan.defaultQp;
  settings.rcMode = OrcRcMode::kFixedQp;
  if (lookahead.analysesGops) {
    settings.bFrames = kOrcAnalysedRunOfBFrames;
    // Each frame is two pictures in field coding, so a run of 4 B frames needs room for 8
    // pictures.
    settings.bPictures = kOrcAnalysedRunOfBFrames * (settings.fieldCoding ? 2 : 1);
  }
}

// The search stops short of the last row, so that row is returned untested when no lower level
// passes. The reference points into the constant table and stays valid after the lookahead is
// gone.
const OrcLevelLimits& OrcEncLookaheadFitLevel(const OrcEncLookahead& lookahead, double frameRate) {
  if (lookahead.frameCapacity <= 1) return kOrcEncoderLevels.front();
  const auto passes = [&](const OrcLevelLimits& level) { return !Underflows(lookahead.rateLog, level, frameRate); };
  return *std::find_if(kOrcEncoderLevels.begin(), kOrcEncoderLevels.end() - 1, passes);
}

// Two indices are in play: the OfUnit_ arrays go by decode position, the OfFrame_ arrays by
// display index, and displayOdrIdxOfUnit_ leads from the first to the second. Mixing them up would
// go unnoticed until frames are reordered. `position` must lie within the log.
OrcEncOutputRecord OrcEncLookaheadPlannedFrame(OrcEncLookahead& lookahead, uint32_t position) {
  const OrcRcModel& log = lookahead.rateLog;
  const uint32_t frame = log.displayOdrIdxOfUnit_[position];
  const OrcFrameType type = log.frameTypeOfFrame_[frame];
  const OrcPicCodingType codingType = OrcGopSetCodingType(type, 0, 0);
  const OrcEncPlanEntry* entry = lookahead.plan.Entry(frame);
  return {.sliceType = static_cast<uint8_t>(OrcFrameTypeSliceType(type)),
          .isIdr = codingType.gopIdr,
          .isPartialSync = OrcApiFrameTypeIsIntra(type) && !codingType.gopIdr,
          .isReference = codingType.isReference,
          .qp = entry ? entry->qp : lookahead.plan.defaultQp,
          .presentationTime = static_cast<uint32_t>(log.timeOfFrame_[frame]),
          .frameNumber = frame,
          .frameRate = log.frameRateOfUnit_[position],
          .sizeInBits = log.bitsOfUnit_[position],
          .skipPercent = log.skipPctOfFrame_[frame],
          .intraPercent = log.intraPctOfFrame_[frame]};
}

// frameNumber is stored as the display index, the same meaning that OrcEncLookaheadPlannedFrame
// gives it when it reads the log back.
void OrcEncLookaheadLogFrame(OrcEncLookahead& lookahead, const OrcEncOutputRecord& record) {
  OrcRcModelAddFrame(lookahead.rateLog, {.displayOdrIdx = record.frameNumber,
                                         .time = static_cast<int32_t>(record.presentationTime),
                                         .duration = static_cast<int32_t>(record.duration),
                                         .frameRate = record.frameRate,
                                         .bits = record.sizeInBits,
                                         .qp = record.qp,
                                         .isReference = record.isReference,
                                         .skipPct = static_cast<uint8_t>(record.skipPercent),
                                         .intraPct = static_cast<uint8_t>(record.intraPercent)});
}

}  // namespace orcane
