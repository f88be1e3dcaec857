/*
 * Simulates when each frame's bits arrive in the decoder's buffer and when the frame is removed,
 * to show whether a size would underflow. A trial computes these times from the last committed
 * frame without changing the model; an update runs the same computation, commits it and records it
 * in the history and, for planning, in segments. Window queries walk that history by removal time
 * to see how many bits a schedule's cap still allows.
 */
#include "orcane/encoder/ratecontrol/cpb_model.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

constexpr double kPartialLevel = 0.6;             // Of the buffer, for the initial delay and the minimum margin.
constexpr int kLookaheadMarginPercent = 5;        // Of the buffer.
constexpr uint32_t kHighestWindowFrameRate = 60;  // A wrapping history holds a window of frames at this rate,
constexpr uint64_t kMostWindowFrames = 216000;    // but no more than an hour of them.

int64_t TransferTicks(uint32_t bits, uint32_t bitRate) {
  if (bitRate == 0) return -1;
  // Half the rate is added to round to the nearest tick: 160,000 bits at 4,000,000 bits per second
  // take 3600 ticks, or 40 ms.
  return (int64_t{bits} * kOrcRcTicksPerSecond + bitRate / 2) / bitRate;
}

uint32_t TicksPerFrame(double frameRate) { return OrcRcTruncate<uint32_t>(kOrcRcTicksPerSecond / frameRate + 0.5); }

// When a frame that is due at `removalTime` starts to arrive, after the last one (H.264 C.1.1).
int64_t InitialArrival(const OrcRcCpbModel& model, int64_t removalTime) {
  if (model.numFrames_ == 0) return 0;
  if (model.fCbr_) return model.last_.finalArrival;
  // Room and delay add up to the whole buffer, so bits arrive no earlier than one buffer length
  // before removal. With 90000 ticks of buffer, a removal at 180000 and a last arrival at 70000,
  // the frame starts at 90000.
  return std::max(model.last_.finalArrival, removalTime - model.initialRoomTicks_ - model.initialDelayTicks_);
}

std::optional<uint32_t> SlotOf(const OrcRcCpbModel& model, uint32_t index) {
  if (model.units_.empty()) return std::nullopt;
  if (model.fWrap_) return index % model.maxNumStoredUnits_;
  // An index equal to the capacity is valid, because units_ has one slot more for the next removal
  // time.
  if (index > model.maxNumStoredUnits_) return std::nullopt;
  return index;
}

void AppendToHistory(OrcRcCpbModel& model, int64_t nextRemovalTime) {
  if (model.units_.empty()) return;
  OrcRcCpbUnitStore(model, model.nextUnitIdx_++, model.last_);
  // Only the removal time is written; the other fields of that slot are old until the frame is
  // committed.
  if (const auto next = SlotOf(model, model.nextUnitIdx_)) model.units_[*next].removalTime = nextRemovalTime;
}

void CountFrame(OrcRcCpbSegment& segment, int64_t bits, uint32_t durationTicks) {
  ++segment.numFrames;
  segment.bits += bits;
  segment.durationTicks += durationTicks;
}

// A segment of the one frame. False when there is no room for another.
bool OrcRcCpbSegmentAppend(OrcRcCpbModel& model, int64_t bits, uint32_t durationTicks, uint32_t firstDecodeOdrIdx) {
  if (model.numSegments_ >= model.segments_.size()) return false;
  OrcRcCpbSegment& segment = model.segments_[model.numSegments_++];
  // Assigning the whole segment matters, since a restart resets only the count and leaves old
  // totals in the slot.
  segment = {.firstDecodeOdrIdx = firstDecodeOdrIdx};
  CountFrame(segment, bits, durationTicks);
  return true;
}

// A frame that starts no segment, or finds no room for one, counts in the last.
void AddToSegment(OrcRcCpbModel& model, uint32_t durationTicks, bool newSegment) {
  if (newSegment && OrcRcCpbSegmentAppend(model, model.last_.bits, durationTicks, model.last_.decodeOdrIdxU32)) return;
  // Frames before the first segment are counted nowhere.
  if (model.numSegments_ != 0) CountFrame(model.segments_[model.numSegments_ - 1], model.last_.bits, durationTicks);
}

uint32_t ScheduleCount(const OrcEncoderSettings& settings) {
  return std::min<uint32_t>(settings.scheduleCount, kOrcMaxSchedules);
}

}  // namespace

OrcRcCpbConfig OrcRcCpbConfigFromSettings(const OrcEncoderSettings& settings) {
  OrcRcCpbConfig config;
  config.bitRate = settings.cpbBitRate != 0 ? settings.cpbBitRate : settings.bitRate;
  config.sizeBits = OrcRcTruncate<uint32_t>(config.bitRate * settings.cpbSeconds + 0.5);
  config.cbr = settings.cbrFlag;
  config.frameRate = settings.frameRate;
  config.scheduleCount = ScheduleCount(settings);
  for (const uint64_t milliseconds : std::span(settings.scheduleWindowMs).first(config.scheduleCount)) {
    // A window of 1000 ms gives 61 frames, the extra one because frames at both ends of a window
    // count.
    const uint64_t frames = std::min(milliseconds * kHighestWindowFrameRate / 1000 + 1, kMostWindowFrames);
    config.capacity = std::max(config.capacity, static_cast<uint32_t>(frames));
  }
  config.wrap = config.scheduleCount != 0;
  return config;
}

OrcStatus OrcRcCpbInit(OrcRcCpbModel& model, const OrcRcCpbConfig& config) {
  model = {};
  // The rate has to be set before the levels, which are shares of the size in ticks.
  OrcRcCpbSetRate(model, config.bitRate, config.sizeBits, config.cbr);
  OrcRcCpbSetLevels(model, false, false);
  model.frameIntervalTicks_ = TicksPerFrame(config.frameRate);
  model.arrivalWindowTicks_ = model.cpbSizeTicks_;
  if (config.capacity > 0) {
    // The larger of the two is taken in case adding 1 wraps size_t to 0.
    ORC_TRY(model.units_.AllocateCleared(std::max<size_t>(config.capacity, size_t{config.capacity} + 1)));
    if (!config.wrap) ORC_TRY(model.segments_.Allocate(config.capacity));
    model.maxNumStoredUnits_ = config.capacity;
    model.fWrap_ = config.wrap;
  }
  model.numSchedules_ = config.scheduleCount;
  // Set last, so a failed allocation leaves the model inactive.
  model.fActive_ = true;
  return OrcOk;
}

OrcStatus OrcRcCpbCreate(std::unique_ptr<OrcRcCpbModel>& holder, OrcRcCpbConfig config) {
  holder = OrcMakeUnique<OrcRcCpbModel>();
  // Forced off whatever the caller passed, because segments are allocated only without wrapping.
  config.wrap = false;
  return holder ? OrcRcCpbInit(*holder, config) : OrcErrNoMemory;
}

OrcStatus OrcRcCpbSetup(OrcRcCpbModel& model, const OrcEncoderSettings& settings) {
  if (!(settings.cpbSeconds > 0)) return OrcOk;
  ORC_TRY(OrcRcCpbInit(model, OrcRcCpbConfigFromSettings(settings)));
  OrcRcCpbSetLevels(model, settings.cpbPartialDelay, settings.cpbMinimumMargin);
  if (settings.rcMode == OrcRcMode::kLookahead) {
    // Comes after the initialisation, because setting the rate clears this margin. A buffer of
    // 90000 ticks gets 4500.
    model.underflowMarginTicks_ = model.cpbSizeTicks_ * kLookaheadMarginPercent / 100;
  }
  return OrcOk;
}

void OrcRcCpbSetRate(OrcRcCpbModel& model, uint32_t bitRate, uint32_t sizeBits, bool cbr) {
  model.fCbr_ = cbr;
  model.cpbBitRate_ = bitRate;
  model.bitsPerTick_ = static_cast<double>(bitRate) / kOrcRcTicksPerSecond;
  model.cpbSizeBits_ = sizeBits;
  model.cpbSizeTicks_ = TransferTicks(sizeBits, bitRate);
  model.underflowMarginTicks_ = 0;
}

void OrcRcCpbSetLevels(OrcRcCpbModel& model, bool partialDelay, bool minimumMargin) {
  const auto size = static_cast<double>(model.cpbSizeTicks_);
  // For 90000 ticks a partial delay gives 54000 and leaves 36000 of room; a full delay leaves
  // none.
  model.initialDelayTicks_ = static_cast<int64_t>((partialDelay ? kPartialLevel : 1.0) * size + 0.5);
  model.initialRoomTicks_ = model.cpbSizeTicks_ - model.initialDelayTicks_;
  model.minMarginTicks_ = minimumMargin ? static_cast<int64_t>(kPartialLevel * size) : 0;
}

void OrcRcCpbSetSchedule(OrcRcCpbModel& model, uint32_t index, uint32_t capBits, uint32_t windowMs) {
  if (index >= kOrcMaxSchedules) return;
  model.scheduleCapBits_[index] = capBits;
  model.scheduleWindowTicks_[index] = int64_t{windowMs} * (kOrcRcTicksPerSecond / 1000);
}

void OrcRcCpbSetSchedules(OrcRcCpbModel& model, const OrcEncoderSettings& settings) {
  for (uint32_t i = 0; i < ScheduleCount(settings); ++i) {
    OrcRcCpbSetSchedule(model, i, settings.scheduleCapBits[i], settings.scheduleWindowMs[i]);
  }
}

void OrcRcCpbRestart(OrcRcCpbModel& model) {
  // With no frames counted, the next trial starts again from arrival time 0 and the initial delay.
  // Records in units_ are not erased.
  model.numFrames_ = 0;
  model.last_ = {};
  model.prevDurationTicks_ = 0;
  model.nextUnitIdx_ = 0;
  model.numSegments_ = 0;
}

uint32_t OrcRcCpbFrameTicks(const OrcRcCpbModel& model, double frameRate) {
  return frameRate > 0 ? TicksPerFrame(frameRate) : model.frameIntervalTicks_;
}

OrcRcCpbUnit OrcRcCpbTrial(const OrcRcCpbModel& model, uint32_t bits) {
  OrcRcCpbUnit frame = {.decodeOdrIdxU32 = model.numFrames_, .bits = bits};
  // Removal follows the frame durations alone; a late arrival does not postpone it but shows as a
  // negative margin.
  frame.removalTime =
      model.numFrames_ == 0 ? model.initialDelayTicks_ : model.last_.removalTime + model.prevDurationTicks_;
  frame.initialArrival = InitialArrival(model, frame.removalTime);
  frame.finalArrival = frame.initialArrival + TransferTicks(bits, model.cpbBitRate_);
  return frame;
}

bool OrcRcCpbUpdate(OrcRcCpbModel& model, uint32_t bits, uint32_t durationTicks, bool newSegment) {
  // The trial reads the frame count and the previous duration, so both may change only after it.
  model.last_ = OrcRcCpbTrial(model, bits);
  ++model.numFrames_;
  model.prevDurationTicks_ = durationTicks;

  const int64_t nextRemovalTime = model.last_.removalTime + durationTicks;
  // The frame just committed now counts as the last one, so this is the earliest start that its
  // successor could have.
  model.arrivalWindowTicks_ = nextRemovalTime - InitialArrival(model, nextRemovalTime);
  AppendToHistory(model, nextRemovalTime);
  AddToSegment(model, durationTicks, newSegment);
  return OrcRcCpbUnderflows(model, model.last_);
}

const OrcRcCpbUnit* OrcRcCpbUnitAt(const OrcRcCpbModel& model, uint32_t index) {
  const auto slot = SlotOf(model, index);
  return slot ? &model.units_[*slot] : nullptr;
}

void OrcRcCpbUnitStore(OrcRcCpbModel& model, uint32_t index, const OrcRcCpbUnit& unit) {
  if (const auto slot = SlotOf(model, index)) model.units_[*slot] = unit;
}

int64_t OrcRcCpbFrameDelta(const OrcRcCpbModel& model, uint32_t index) {
  const OrcRcCpbUnit* unit = OrcRcCpbUnitAt(model, index);
  return unit ? unit->Margin() : 0;
}

OrcRcCpbWindow OrcRcCpbFrameWindow(const OrcRcCpbModel& model, uint32_t start, uint32_t schedule,
                                   OrcRcCpbDirection direction) {
  const uint32_t capacity = model.maxNumStoredUnits_;
  if (schedule >= kOrcMaxSchedules || model.scheduleWindowTicks_[schedule] == 0) return {};
  // This also catches a model without history, whose capacity is 0, so the record read below
  // exists.
  if (!model.fWrap_ && start >= capacity) return {};

  const bool forward = direction == OrcRcCpbDirection::kForward;
  const int64_t window = model.scheduleWindowTicks_[schedule];
  // Forward covers `start` up to the last committed frame, backward `start` down to frame 0. A
  // start past the history gives a count of 0 or less, and the loop does not run.
  const int64_t stored = forward ? int64_t{model.nextUnitIdx_} - start : int64_t{start} + 1;
  const OrcRcCpbUnit& first = *OrcRcCpbUnitAt(model, start);
  int64_t sum = 0;
  for (uint32_t step = 0; step < std::min<int64_t>(stored, capacity); ++step) {
    const OrcRcCpbUnit* unit = OrcRcCpbUnitAt(model, forward ? start + step : start - step);
    if (!unit) break;
    const int64_t distance = std::abs(unit->removalTime - first.removalTime);
    // A frame exactly one window away still counts: at 3600 ticks per frame, a window of 90000
    // takes in 26 frames.
    if (distance <= window) sum += unit->bits;
    if (distance >= window) break;
  }
  // The slot of a frame that is not yet committed holds older bits, which cancel here.
  const int64_t room = int64_t{model.scheduleCapBits_[schedule]} + first.bits - sum;
  // With a cap of 1,000,000, a first frame of 200,000 and 700,000 in the others, the room is
  // 300,000. It is 0 once the others alone reach the cap.
  return {static_cast<uint64_t>(sum), static_cast<uint32_t>(std::max<int64_t>(room, 0))};
}

}  // namespace orcane
