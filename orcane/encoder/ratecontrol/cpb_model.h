// The coded picture buffer of the hypothetical reference decoder (H.264 C.1), with caps on the bits in a sliding
// window. Times are ticks of the 90 kHz clock. Use: Init or Setup; then for each frame any number of trials and one
// OrcRcCpbUpdate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "orcane/encoder/settings.h"
#include "orcane/os/memory.h"

namespace orcane {

inline constexpr uint32_t kOrcRcTicksPerSecond = 90000;
inline constexpr uint32_t kOrcRcUnlimitedRoom = UINT32_MAX;

// One committed frame.
struct OrcRcCpbUnit {
  uint32_t decodeOdrIdxU32 = 0;
  uint32_t bits = 0;
  int64_t initialArrival = 0;
  int64_t finalArrival = 0;
  int64_t removalTime = 0;

  // Negative when the frame is not wholly in the buffer as it falls due.
  int64_t Margin() const { return removalTime - finalArrival; }
};

// The frames from one key frame to the next.
struct OrcRcCpbSegment {
  uint32_t numFrames = 0;
  uint32_t firstDecodeOdrIdx = 0;
  int64_t bits = 0;
  int64_t durationTicks = 0;
};

struct OrcRcCpbModel {
  bool fActive_ = false;

  uint32_t cpbBitRate_ = 0;
  double bitsPerTick_ = 0;
  uint32_t cpbSizeBits_ = 0;
  int64_t cpbSizeTicks_ = 0;          // -1 at a rate of 0.
  bool fCbr_ = false;                 // A frame's bits follow those of the frame before without a pause.
  int64_t underflowMarginTicks_ = 0;  // A smaller margin counts as an underflow.
  int64_t initialDelayTicks_ = 0;     // The removal time of the first frame.
  int64_t initialRoomTicks_ = 0;      // The rest of the buffer.
  int64_t minMarginTicks_ = 0;        // Planning sees a risk below it.
  uint32_t frameIntervalTicks_ = 0;   // The duration of a frame that has no rate of its own.

  uint32_t numFrames_ = 0;
  OrcRcCpbUnit last_;
  uint32_t prevDurationTicks_ = 0;
  int64_t arrivalWindowTicks_ = 0;  // The initial_cpb_removal_delay that the next frame would carry.

  // History by decode index. The slot after the last frame already holds the next removal time.
  OrcBuffer<OrcRcCpbUnit> units_;
  uint32_t nextUnitIdx_ = 0;
  uint32_t maxNumStoredUnits_ = 0;
  bool fWrap_ = false;

  // At most scheduleCapBits_[i] in any scheduleWindowTicks_[i]; 0: no cap.
  uint32_t numSchedules_ = 0;
  std::array<uint32_t, kOrcMaxSchedules> scheduleCapBits_{};
  std::array<int64_t, kOrcMaxSchedules> scheduleWindowTicks_{};

  // Only planning reads segments, so only a model whose history does not wrap has room for any.
  OrcBuffer<OrcRcCpbSegment> segments_;
  uint32_t numSegments_ = 0;
};

struct OrcRcCpbConfig {
  uint32_t bitRate = 0;
  uint32_t sizeBits = 0;
  bool cbr = false;
  double frameRate = 0;
  uint32_t capacity = 0;  // Frames of history.
  bool wrap = false;
  uint32_t scheduleCount = 0;
};

// The buffer that the settings ask for, with a history that wraps and covers their longest window.
OrcRcCpbConfig OrcRcCpbConfigFromSettings(const OrcEncoderSettings& settings);

[[nodiscard]] OrcStatus OrcRcCpbInit(OrcRcCpbModel& model, const OrcRcCpbConfig& config);

// A model for planning: its history never wraps.
[[nodiscard]] OrcStatus OrcRcCpbCreate(std::unique_ptr<OrcRcCpbModel>& holder, OrcRcCpbConfig config);

// The model of a rate controller: rate, levels and, for the look-ahead controller, the underflow margin.
// It stays inactive when the settings ask for no buffer.
[[nodiscard]] OrcStatus OrcRcCpbSetup(OrcRcCpbModel& model, const OrcEncoderSettings& settings);

void OrcRcCpbSetRate(OrcRcCpbModel& model, uint32_t bitRate, uint32_t sizeBits, bool cbr);
void OrcRcCpbSetLevels(OrcRcCpbModel& model, bool partialDelay, bool minimumMargin);
// At most `capBits` in any window of `windowMs`; 0 for either sets no cap. An index beyond the schedules is ignored.
void OrcRcCpbSetSchedule(OrcRcCpbModel& model, uint32_t index, uint32_t capBits, uint32_t windowMs);
// Those of the settings.
void OrcRcCpbSetSchedules(OrcRcCpbModel& model, const OrcEncoderSettings& settings);

// Forgets every frame; keeps rate, levels and schedules.
void OrcRcCpbRestart(OrcRcCpbModel& model);

inline void OrcRcCpbDeactivate(OrcRcCpbModel& model) { model.fActive_ = false; }
inline void OrcRcCpbRelease(OrcRcCpbModel& model) { model = {}; }

// The duration of a frame at `frameRate`, or the model's own when that is not above 0.
uint32_t OrcRcCpbFrameTicks(const OrcRcCpbModel& model, double frameRate);

// The times that the next frame would have with this size.
OrcRcCpbUnit OrcRcCpbTrial(const OrcRcCpbModel& model, uint32_t bits);

inline bool OrcRcCpbUnderflows(const OrcRcCpbModel& model, const OrcRcCpbUnit& frame) {
  return frame.Margin() < model.underflowMarginTicks_;
}

// Commits the next frame, whose times are then in last_. True when it underflows.
bool OrcRcCpbUpdate(OrcRcCpbModel& model, uint32_t bits, uint32_t durationTicks, bool newSegment);

// The record of a decode index, or null when the history has no slot for it.
const OrcRcCpbUnit* OrcRcCpbUnitAt(const OrcRcCpbModel& model, uint32_t index);
void OrcRcCpbUnitStore(OrcRcCpbModel& model, uint32_t index, const OrcRcCpbUnit& unit);

// The margin of a stored frame; 0 without a record.
int64_t OrcRcCpbFrameDelta(const OrcRcCpbModel& model, uint32_t index);

enum class OrcRcCpbDirection { kBackward, kForward };

struct OrcRcCpbWindow {
  uint64_t sum = 0;                     // The bits inside the window.
  uint32_t room = kOrcRcUnlimitedRoom;  // What the frame at its start may have under the cap.
};

// The window of a schedule that begins or ends at decode index `start`; numFrames_ is the frame about to be committed.
OrcRcCpbWindow OrcRcCpbFrameWindow(const OrcRcCpbModel& model, uint32_t start, uint32_t schedule,
                                   OrcRcCpbDirection direction);

}  // namespace orcane
