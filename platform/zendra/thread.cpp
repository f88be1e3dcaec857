/*
 * Wraps a standard thread with a name and a priority, and builds a counting semaphore from a mutex
 * and a condition variable. Properties set before the start are stored and applied on creation.
 */
#include "platform/zendra/thread.h"

#include <pthread.h>

#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/cxx/barrier.h"

namespace kestrix {
namespace {

// A hint: what the system refuses changes no result.
void ApplyPriority(std::thread& thread, int32_t priority) {
  sched_param parameters{};
#ifdef _WIN32
  parameters.sched_priority = RukThreadGetWindowsThreadPriorityValue(priority);
  pthread_setschedparam(thread.native_handle(), SCHED_OTHER, &parameters);
#else
  const int policy = priority == kRukPriorityBackground ? SCHED_BATCH : SCHED_OTHER;
  pthread_setschedparam(thread.native_handle(), policy, &parameters);
#endif
}

// Debuggers show 15 characters, so the name is what follows the identifier's last dot.
void NameThisThread([[maybe_unused]] std::string_view identifier) {
#ifndef _WIN32
  char name[16] = {};
  // Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole identifier is used. The
  // sixteenth byte stays the terminator.
  identifier.substr(identifier.rfind('.') + 1).copy(name, sizeof name - 1);
  pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace

void RukUSleep(uint32_t microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

BQStatus RukThread::RukThreadCreate(const char* identifier, std::function<void()> body) {
  return Guarded([&] {
    try {
      // Only the identifier's pointer is captured. An earlier thread must be joined first, as
      // assigning over a joinable std::thread terminates the process.
      thread_ = std::thread([identifier, body = std::move(body)] {
        NameThisThread(identifier);
        body();
      });
    } catch (const std::system_error&) {
      return RukSignalErrorAt(BQErrorAllocationFailed);
    }
    if (properties_.priority == kRukPriorityBackground) ApplyPriority(thread_, properties_.priority);
    return BQSuccess;
  });
}

void RukThread::RukThreadSetProperty(const RukThreadProperties& properties) {
  if (IsStarted() && properties.priority != properties_.priority) ApplyPriority(thread_, properties.priority);
  properties_ = properties;
}

void RukThread::RukThreadJoin() {
  // A thread cannot join itself, so it is detached.
  if (IsCurrent()) {
    thread_.detach();
  } else if (IsStarted()) {
    thread_.join();
  }
}

void RukSemaphore::RukSemaphoreWaitRelative() {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups and against another waiter taking the count
  // first.
  signalled_.wait(lock, [&] { return count_ > 0; });
  --count_;
}

void RukSemaphore::RukSemaphoreSignal() {
  const std::lock_guard lock(mutex_);
  ++count_;
  signalled_.notify_one();
}

}  // namespace kestrix
