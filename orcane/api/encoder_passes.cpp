/*
 * Takes an encoder with a lookahead from one coding pass to the next, and gives access to the
 * plan, the rate log and the user data that the passes share. Reconfiguring settles the level,
 * drops the old run, chooses the tools of the pass, prepares the lookahead and builds a new run.
 * Once the frames are coded, planning judges them and leaves the kind of the next pass in the
 * lookahead's passState, which the caller hands back to the next reconfiguration. The tools saved
 * before a measuring pass are what planning later draws on for the coding passes.
 */
#include "orcane/api/encoder_passes.h"

#include <algorithm>

#include "orcane/api/encoder_state.h"
#include "orcane/api/settings.h"
#include "orcane/encoder/planning/log_summary.h"
#include "orcane/encoder/planning/plan_marks.h"
#include "orcane/encoder/planning/planner.h"

namespace orcane {
namespace {

constexpr int kClosingMarginPercent = 5;

void ChooseTools(OrcEncoder& encoder, OrcPassState pass) {
  OrcEncoderSettings& settings = encoder.settings;
  if (pass == OrcPassState::kMeasuring) {
    // Must come before the low-delay tools overwrite the settings, as PlanNextPass takes the
    // caller's tools from this copy.
    encoder.savedSettings = settings;
    OrcApiSettingsLowDelay(settings);
  }
  if (settings.frameThreadsRequested && encoder.lookahead) {
    // The test is on the lookahead's state and not on `pass`; the two agree when the caller passes
    // on the `next` that planning gave.
    const bool measuring = encoder.lookahead->passState == OrcPassState::kMeasuring;
    (measuring ? OrcApiSettingsClearThreads : OrcApiSettingsFrameThreads)(settings);
  }
  // The comparison relies on the order of the enumerators from kRepair to kRecheck.
  if (pass >= OrcPassState::kRepair && pass <= OrcPassState::kRecheck) settings.reencode = true;
  if (pass == OrcPassState::kClosing) settings.bufferChecks = true;
}

// Having no lookahead is an error just for a decode-cost pass, which needs an active bucket. That
// refusal comes before the reset, so the lookahead keeps its state, although OrcApiReconfigure has
// already dropped the run.
OrcStatus PrepareModels(OrcEncLookahead* lookahead, OrcPassState pass) {
  if (pass == OrcPassState::kDecodeCost) {
    if (!lookahead || !lookahead->bucket || !lookahead->bucket->IsActive()) return OrcErrState;
    lookahead->bucket->enabled = true;
  }
  if (!lookahead) return OrcOk;
  if (OrcRcCpbModel* buffer = lookahead->buffer.get(); buffer && pass == OrcPassState::kClosing) {
    // Holds back 5 percent of the buffer in the closing pass: with 90000 ticks the margin is 4500.
    buffer->underflowMarginTicks_ = buffer->cpbSizeTicks_ * kClosingMarginPercent / 100;
  }
  OrcEncLookaheadReset(*lookahead, pass);
  return OrcOk;
}

// Ends because frames beyond the plan do not count as skipped, so the result can lie past the last
// planned frame. With frames 4 and 5 skipped, a start at 4 gives 6.
uint32_t FirstCodedFrom(OrcEncFramePlan& plan, uint32_t frame) {
  while (OrcApiFrameRecordA(plan, frame)) ++frame;
  return frame;
}

// Raises the level to one whose buffer the frames pass. Where that takes tools away, every frame is coded once more.
void FitLevel(OrcEncoder& encoder) {
  OrcEncLookahead& lookahead = *encoder.lookahead;
  OrcEncoderSettings& settings = encoder.settings;
  const OrcLevelLimits& level = OrcEncLookaheadFitLevel(lookahead, settings.frameRate);
  // Table rows are compared instead of level numbers, because level 1b can share its number with
  // level 1.1 and differ just in the flag.
  const size_t signalled = OrcLevelRow(settings.spsLevelIdc, settings.constraintSet3Flag);
  if (OrcLevelRow(level.level_idc, level.is1b) <= signalled) return;

  // The new level goes in as a minimum, so that deriving the level anew cannot fall below it.
  settings.minLevelIdc = static_cast<uint8_t>(level.level_idc);
  settings.minLevelSet3 = level.is1b;
  // With no tool changed, the coded frames remain valid and the higher level shows up through
  // OrcApiCopySps alone.
  if (!OrcApiSettleLevel(settings)) return;
  // Takes the state back from kFinished and clears the skip marks, since frames coded with the
  // tools that were taken away must not stand.
  lookahead.passState = OrcPassState::kClosing;
  OrcEncPlanClear(lookahead.plan, &OrcEncPlanEntry::skip);
}

OrcStatus PlanNextPass(OrcEncoder& encoder) {
  OrcEncLookahead& lookahead = *encoder.lookahead;
  // Building a new core discards the pictures that are still pending, so that they do not run into
  // the next pass.
  if (encoder.run && OrcApiHasPending(encoder)) ORC_TRY(OrcApiEncoderCreateCore(encoder));
  ORC_TRY(OrcEncLookaheadPlan(lookahead, encoder.settings));
  // One before the first frame, so that OrcApiNextDecodableFrame starts its search at frame 0.
  lookahead.frameCursor = -1;
  // A buffer check that found no underflow shows that the frames already pass, so the level is
  // left alone.
  const bool keepsBuffer = lookahead.bufferCheckOn && lookahead.underflows.empty();
  if (lookahead.passState == OrcPassState::kFinished && !keepsBuffer) FitLevel(encoder);
  // Tested again because FitLevel may have turned a finished series into one with a closing pass.
  if (lookahead.passState == OrcPassState::kFinished) return OrcOk;

  // A series that is checked against a buffer never comes to a full pass, so it takes all the tools from the start.
  const bool quick =
      lookahead.passState == OrcPassState::kRecode && lookahead.scheduleState && !lookahead.bufferCheckOn;
  OrcApiCopyToolFields(encoder.savedSettings, encoder.settings, quick);
  OrcEncLookaheadApplySettings(lookahead, encoder.settings);
  return OrcOk;
}

}  // namespace

OrcEncoderSettings& OrcApiEncoderSettings(OrcEncoder& encoder) { return encoder.settings; }

OrcStatus OrcApiReconfigure(OrcEncoder& encoder, OrcPassState pass) noexcept {
  // Done even for kNone, which asks for the derived profile and level without touching the run.
  OrcApiSettleLevel(encoder.settings);
  if (pass == OrcPassState::kNone) return OrcOk;
  // The old run goes before anything that can fail, so a failure below leaves the handle without
  // one, and calls such as OrcApiCopySps then return OrcErrState.
  encoder.run.reset();
  ChooseTools(encoder, pass);
  ORC_TRY(PrepareModels(encoder.lookahead.get(), pass));
  return CatchNoMemory([&] { return OrcApiEncoderCreateCore(encoder); });
}

OrcStatus OrcApiPlanRateControl(OrcEncoder& encoder, OrcPassState& next) noexcept {
  // Set ahead of the planning, so `next` also reads kFinished after an error; the status has to be
  // checked first.
  next = OrcPassState::kFinished;
  if (!encoder.lookahead || encoder.lookahead->passState == OrcPassState::kFinished) return OrcOk;
  ORC_TRY(CatchNoMemory([&] { return PlanNextPass(encoder); }));
  next = encoder.lookahead->passState;
  return OrcOk;
}

int OrcApiLookaheadCount(const OrcEncoder& encoder) {
  return encoder.lookahead ? static_cast<int>(encoder.lookahead->passState) : 0;
}

OrcStatus OrcApiLookaheadReset(OrcEncoder& encoder) {
  if (!encoder.lookahead) return OrcErrBadData;
  // Later calls of OrcApiPlanRateControl then return kFinished at once. The plan and the run are
  // not touched.
  encoder.lookahead->passState = OrcPassState::kFinished;
  return OrcOk;
}

std::optional<bool> OrcApiLookaheadFlag(const OrcEncoder& encoder) {
  return encoder.lookahead ? std::optional(encoder.lookahead->applicationFlag) : std::nullopt;
}

void OrcApiSetLookaheadFlag(OrcEncoder& encoder, bool flag) {
  if (encoder.lookahead) encoder.lookahead->applicationFlag = flag;
}

uint32_t OrcApiNextDecodableFrame(OrcEncoder& encoder) {
  return encoder.lookahead ? FirstCodedFrom(encoder.lookahead->plan, encoder.lookahead->frameCursor + 1) : 0;
}

bool OrcApiFrameRecordA(OrcEncFramePlan& plan, uint32_t frameNumber) { return plan.Skips(frameNumber); }

int8_t OrcApiFrameRecordB(OrcEncFramePlan& plan, uint32_t frameNumber) {
  const OrcEncPlanEntry* entry = plan.Entry(frameNumber);
  return entry ? entry->qp : plan.defaultQp;
}

uint32_t OrcApiFrameRecordC(const OrcRcCpbModel& buffer, double frameRate) {
  return OrcRcCpbFrameTicks(buffer, frameRate);
}

void OrcApiFrameRecordD(OrcRcCpbModel& buffer, uint32_t bitRate, uint32_t sizeBits) {
  // The buffer keeps its present fCbr_ mode.
  OrcRcCpbSetRate(buffer, bitRate, sizeBits, buffer.fCbr_);
}

OrcStatus OrcApiSetFrameValue(OrcRcModel& log, uint32_t frameNumber, double value) {
  if (frameNumber >= log.maxNumFrames_) return OrcErrRange;
  log.psnrOfFrame_[frameNumber] = value;
  return OrcOk;
}

OrcStatus OrcApiSetFrameByte(OrcRcModel& log, uint32_t frameNumber, uint8_t value) {
  if (frameNumber >= log.maxNumFrames_) return OrcErrRange;
  log.idrFlagOfFrame_[frameNumber] = value != 0;
  return OrcOk;
}

int64_t OrcApiHrdCopyA(const OrcRcModel& log, uint32_t first, uint32_t last, int64_t time) {
  // Also keeps last - first + 1 below from wrapping around.
  if (first > last || last >= log.maxNumFrames_) return -1;
  const auto times = log.timeOfFrame_.span().subspan(first, last - first + 1);
  // The binary search needs ascending times within the range. With times 0, 3000 and 6000 from
  // frame 0 on, 3000 gives frame 1, while 4000 stops at 6000, does not match and gives -1.
  const auto found = std::lower_bound(times.begin(), times.end(), time);
  return found != times.end() && *found == time ? int64_t{first} + (found - times.begin()) : -1;
}

int64_t OrcApiHrdCopyB(OrcEncLookahead& lookahead, uint32_t frameNumber) {
  const uint32_t frame = FirstCodedFrom(lookahead.plan, frameNumber);
  // The search for a coded frame may run past the plan, so the log's bound is checked before
  // reading.
  return frame < lookahead.rateLog.maxNumFrames_ ? lookahead.rateLog.timeOfFrame_[frame] : -1;
}

OrcStatus OrcApiCopyHrdParams(OrcEncoder& encoder, int64_t time, int64_t& codedTime) {
  if (!encoder.lookahead) return OrcErrBadData;
  OrcEncLookahead& lookahead = *encoder.lookahead;
  // An empty plan is handled apart, as frameCapacity - 1 would wrap around to the largest index.
  const int64_t frame =
      lookahead.frameCapacity ? OrcApiHrdCopyA(lookahead.rateLog, 0, lookahead.frameCapacity - 1, time) : -1;
  codedTime = frame < 0 ? -1 : OrcApiHrdCopyB(lookahead, static_cast<uint32_t>(frame));
  return OrcOk;
}

// Needs both a lookahead and a run and checks neither; OrcEncLookaheadReplay does so before its
// loop. A position beyond the plan is ignored.
void OrcApiAccountPlannedFrame(OrcEncoder& encoder, uint32_t position, uint32_t duration) {
  OrcEncLookahead& lookahead = *encoder.lookahead;
  if (position >= lookahead.frameCapacity) return;
  OrcEncOutputRecord record = OrcEncLookaheadPlannedFrame(lookahead, position);
  record.duration = duration;
  OrcEncCore& core = encoder.run->core;
  core.rateControl.NotePlannedQp(lookahead.rateLog.frameTypeOfFrame_[record.frameNumber], record.qp);
  core.CommitToBuffer(record);
  OrcRcModelAddPlanned(lookahead.rateLog, static_cast<int32_t>(duration), record.isReference);
}

OrcStatus OrcEncLookaheadReplay(OrcEncoder& encoder, uint32_t first, uint32_t end) {
  if (!encoder.lookahead || !encoder.run) return OrcErrState;
  if (end > encoder.lookahead->frameCapacity) return OrcErrRange;
  const OrcBuffer<int64_t>& times = encoder.lookahead->rateLog.timeOfFrame_;
  const uint32_t last = encoder.lookahead->frameCapacity - 1;
  // Spreads the time between the first and last frame evenly: 101 frames over 300000 ticks get
  // 3000 each. The lower bound of 1 avoids a division by zero for a single frame.
  const auto meanDuration = static_cast<uint32_t>((times[last] - times[0]) / std::max(last, 1u));
  for (uint32_t position = first; position < end; ++position)
    OrcApiAccountPlannedFrame(encoder, position, meanDuration);
  return OrcOk;
}

OrcPassStatistics OrcApiGetStats(const OrcEncoder& encoder) {
  OrcPassStatistics statistics;
  if (encoder.lookahead) statistics.passesLeft = encoder.lookahead->passBudgets;
  return statistics;
}

OrcStatus OrcApiRunCoreStepA(OrcEncoder& encoder, uint32_t index, std::span<const uint8_t> blob,
                             const OrcEncOutputRecord* descriptor) {
  if (!encoder.lookahead || !encoder.settings.frameUserData) return OrcErrState;
  return encoder.lookahead->userData.OrcEncSetFrameUserData(index, blob, descriptor);
}

std::optional<OrcEncFrameUserData> OrcApiRunCoreStepB(const OrcEncoder& encoder, uint32_t index) {
  return encoder.lookahead ? encoder.lookahead->userData.OrcEncGetFrameUserData(index) : std::nullopt;
}

OrcStatus OrcApiRateQueryA(OrcEncoder& encoder) {
  if (!encoder.lookahead) return OrcErrFormat;
  OrcRcModelBuildLevels(encoder.lookahead->rateLog, encoder.lookahead->frameCapacity);
  return OrcOk;
}

OrcStatus OrcApiRateQueryB(const OrcEncoder& encoder, uint32_t frameNumber, std::span<uint8_t> sample) {
  if (!encoder.lookahead) return OrcErrFormat;
  if (sample.empty()) return OrcErrBadData;
  if (frameNumber >= encoder.lookahead->frameCapacity) return OrcErrRange;
  // The search stops short of the last byte, so that a tag found in full still has a byte after it
  // to take the level. Without a tag the search returns lastByte and the sample stays unchanged.
  const auto lastByte = sample.end() - 1;
  const auto tag = std::search(sample.begin(), lastByte, kDitherNoiseUuid.begin(), kDitherNoiseUuid.end());
  // Overwrites the byte right after the UUID with the low four bits, so 0x13 would be stored as 3.
  if (tag != lastByte) tag[kDitherNoiseUuid.size()] = encoder.lookahead->rateLog.levelOfFrame_[frameNumber] & 0x0f;
  return OrcOk;
}

}  // namespace orcane
