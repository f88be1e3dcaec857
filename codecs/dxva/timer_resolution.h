// Smooth playback wants a fine system timer, which costs power.

#pragma once

#include <cstdint>

namespace kestrix::dxva {

// The active power plan's choice for video playback on battery; -1 when it cannot be read.
int32_t DXVideoDecoder_ReadVideoPowerSetting();

// True unless the machine runs on battery and its plan asks to save power.
bool DXVideoDecoder_WantsHighTimerResolution();

// Keeps the resolution raised for its lifetime, if that is wanted.
class TimerResolution {
 public:
  TimerResolution();
  TimerResolution(const TimerResolution&) = delete;
  ~TimerResolution();

 private:
  const bool raised_;
};

}  // namespace kestrix::dxva
