#include "orcane/api/encoder_passes.h"

#include <algorithm>

#include "orcane/api/encoder_state.h"
#include "orcane/api/settings.h"

namespace orcane {
namespace {

constexpr int kClosingMarginPercent = 5;

void ChooseTools(OrcEncoder& encoder, OrcPassState pass) {
  OrcEncoderSettings& settings = encoder.settings;
  if (pass == OrcPassState::kMeasuring) {
    encoder.savedSettings = settings;
    OrcApiSettingsLowDelay(settings);
  }
  if (settings.frameThreadsRequested && encoder.lookahead) {
    const bool measuring = encoder.lookahead->passState == OrcPassState::kMeasuring;
    (measuring ? OrcApiSettingsClearThreads : OrcApiSettingsFrameThreads)(settings);
  }
  if (pass >= OrcPassState::kRepair && pass <= OrcPassState::kRecheck) settings.reencode = true;
  if (pass == OrcPassState::kClosing) settings.bufferChecks = true;
}

OrcStatus PrepareModels(OrcEncLookahead* lookahead, OrcPassState pass) {
  if (pass == OrcPassState::kDecodeCost) {
    if (!lookahead || !lookahead->bucket || !lookahead->bucket->IsActive()) return OrcErrState;
    lookahead->bucket->enabled = true;
  }
  if (!lookahead) return OrcOk;
  if (OrcRcCpbModel* buffer = lookahead->buffer.get(); buffer && pass == OrcPassState::kClosing) {
    buffer->underflowMarginTicks_ = buffer->cpbSizeTicks_ * kClosingMarginPercent / 100;
  }
  OrcEncLookaheadReset(*lookahead, pass);
  return OrcOk;
}

uint32_t FirstCodedFrom(OrcEncFramePlan& plan, uint32_t frame) {
  while (plan.Skips(frame)) ++frame;
  return frame;
}

}  // namespace

OrcEncoderSettings& OrcApiEncoderSettings(OrcEncoder& encoder) { return encoder.settings; }

OrcStatus OrcApiReconfigure(OrcEncoder& encoder, OrcPassState pass) noexcept {
  OrcApiSettleLevel(encoder.settings);
  if (pass == OrcPassState::kNone) return OrcOk;
  encoder.run.reset();
  ChooseTools(encoder, pass);
  ORC_TRY(PrepareModels(encoder.lookahead.get(), pass));
  return CatchNoMemory([&] { return OrcApiEncoderCreateCore(encoder); });
}

int OrcApiLookaheadCount(const OrcEncoder& encoder) {
  return encoder.lookahead ? static_cast<int>(encoder.lookahead->passState) : 0;
}

OrcStatus OrcApiLookaheadReset(OrcEncoder& encoder) {
  if (!encoder.lookahead) return OrcErrBadData;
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

OrcStatus OrcApiCopyHrdParams(OrcEncoder& encoder, int64_t time, int64_t& codedTime) {
  if (!encoder.lookahead) return OrcErrBadData;
  const auto times = encoder.lookahead->rateLog.timeOfFrame_.span().first(encoder.lookahead->frameCapacity);
  const auto found = std::lower_bound(times.begin(), times.end(), time);
  codedTime = -1;
  if (found == times.end() || *found != time) return OrcOk;
  const uint32_t frame = FirstCodedFrom(encoder.lookahead->plan, static_cast<uint32_t>(found - times.begin()));
  if (frame < times.size()) codedTime = times[frame];
  return OrcOk;
}

void OrcApiAccountPlannedFrame(OrcEncoder& encoder, uint32_t position, uint32_t duration) {
  OrcEncLookahead& lookahead = *encoder.lookahead;
  if (position >= lookahead.frameCapacity) return;
  OrcEncOutputRecord record = OrcEncLookaheadPlannedFrame(lookahead, position);
  record.duration = duration;
  OrcEncCore& core = encoder.run->core;
  core.rateControl.NotePlannedQp(lookahead.rateLog.frameTypeOfFrame_[record.frameNumber], record.qp);
  core.CommitToBuffer(record);
  OrcEncLookaheadLogFrame(lookahead, record);
}

OrcStatus OrcApiReplayPlan(OrcEncoder& encoder, uint32_t first, uint32_t end) {
  if (!encoder.lookahead || !encoder.run) return OrcErrState;
  if (end > encoder.lookahead->frameCapacity) return OrcErrRange;
  const OrcBuffer<int64_t>& times = encoder.lookahead->rateLog.timeOfFrame_;
  const uint32_t last = encoder.lookahead->frameCapacity - 1;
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

OrcStatus OrcApiSetFrameUserData(OrcEncoder& encoder, uint32_t index, std::span<const uint8_t> blob,
                                 const OrcEncOutputRecord* descriptor) {
  if (!encoder.lookahead || !encoder.settings.frameUserData) return OrcErrState;
  return encoder.lookahead->userData.Set(index, blob, descriptor);
}

std::optional<OrcEncFrameUserData> OrcApiGetFrameUserData(const OrcEncoder& encoder, uint32_t index) {
  return encoder.lookahead ? encoder.lookahead->userData.Get(index) : std::nullopt;
}

OrcStatus OrcApiRewriteNoiseLevel(const OrcEncoder& encoder, uint32_t frameNumber, std::span<uint8_t> sample) {
  if (!encoder.lookahead) return OrcErrFormat;
  if (sample.empty()) return OrcErrBadData;
  if (frameNumber >= encoder.lookahead->frameCapacity) return OrcErrRange;
  const auto lastByte = sample.end() - 1;
  const auto tag = std::search(sample.begin(), lastByte, kDitherNoiseUuid.begin(), kDitherNoiseUuid.end());
  if (tag != lastByte) tag[kDitherNoiseUuid.size()] = encoder.lookahead->rateLog.levelOfFrame_[frameNumber] & 0x0f;
  return OrcOk;
}

}  // namespace orcane
