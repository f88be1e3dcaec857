// Semaphores, locks and condition variables. None of them allocates, so none can fail to be made.

#pragma once

#include <condition_variable>
#include <mutex>

namespace orcane {

// A counting semaphore. A post that would raise the count above the maximum is dropped.
class OrcSem {
 public:
  OrcSem(int maximum, int initial) : maximum_(maximum), count_(initial) {}

  void OrcOsSemWait();
  bool TryWait();  // takes a count only if there is one
  void OrcOsSemPost();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  const int maximum_;
  int count_;
};

// A lock that belongs to no thread: unlike std::mutex, one thread may take it and another release it.
// It works with std::lock_guard and std::unique_lock, and is not recursive.
class OrcMutex {
 public:
  void lock() { free_.OrcOsSemWait(); }
  void unlock() { free_.OrcOsSemPost(); }

 private:
  OrcSem free_{1, 1};
};

// A condition variable for OrcMutex.
class OrcCond {
 public:
  // Called with `mutex` held, which it releases while it sleeps. It may wake without a signal.
  void OrcOsCondWait(OrcMutex& mutex);

  template <class Condition>
  void OrcOsCondWait(OrcMutex& mutex, Condition holds) {
    while (!holds()) OrcOsCondWait(mutex);
  }

  void OrcOsCondSignal();
  void OrcOsCondBroadcast();

 private:
  std::mutex gate_;  // held from the waiter's unlock until it sleeps, so that no signal falls between the two
  std::condition_variable woken_;
};

}  // namespace orcane
