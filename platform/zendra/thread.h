// Threads and semaphores. Mutexes, atomic counters and run-once guards are those of the language.

#pragma once

#include <kestrix/platform/brasq.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrix {

// Priorities name a kind of work. Any other value runs like kRukPriorityDefault.
inline constexpr int32_t kRukPriorityDefault = 0;
inline constexpr int32_t kRukPriorityVideoDecode = 3;
inline constexpr int32_t kRukPriorityBackground = 16;

// The THREAD_PRIORITY value for a priority: 0 is normal, -1 below normal.
constexpr int32_t RukThreadGetWindowsThreadPriorityValue(int32_t priority) {
  return priority == kRukPriorityBackground ? -1 : 0;
}

void RukUSleep(uint32_t microseconds);

struct RukThreadProperties {
  int32_t priority = kRukPriorityDefault;
  int32_t clientPID = 0;  // The process that the work is done for; neither system schedules by it.
};

// A named thread. Its owner serialises the calls.
class RukThread {
 public:
  RukThread() = default;
  ~RukThread() { RukThreadJoin(); }

  // The identifier must be a constant. BQErrorAllocationFailed when the system has no thread to give.
  BQStatus RukThreadCreate(const char* identifier, std::function<void()> body);
  // Takes effect at once, or when the thread is created.
  void RukThreadSetProperty(const RukThreadProperties& properties);
  // Waits for the body. Called by the thread itself, it lets the thread run out alone.
  void RukThreadJoin();

  bool IsStarted() const { return thread_.joinable(); }
  bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::thread thread_;
  RukThreadProperties properties_;
};

// A counting semaphore that starts full.
class RukSemaphore {
 public:
  explicit RukSemaphore(int32_t count) : count_(count) {}

  // Takes a count, waiting without a time limit.
  void RukSemaphoreWaitRelative();
  void RukSemaphoreSignal();

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  int32_t count_;
};

}  // namespace kestrix
