/*
 * Threads sleep on one standard condition variable per object, and the count or the step into
 * sleep changes only under that object's own mutex.
 */
#include "orcane/os/sync.h"

namespace orcane {

void OrcSem::OrcOsSemWait() {
  std::unique_lock lock(mutex_);
  posted_.wait(lock, [this] { return count_ > 0; });
  --count_;
}

bool OrcSem::TryWait() {
  const std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

void OrcSem::OrcOsSemPost() {
  // Notifying under the lock lets the woken thread destroy the semaphore at once.
  const std::lock_guard lock(mutex_);
  if (count_ < maximum_) ++count_;
  posted_.notify_one();
}

void OrcCond::OrcOsCondWait(OrcMutex& mutex) {
  {
    std::unique_lock gate(gate_);
    mutex.unlock();
    woken_.wait(gate);
  }
  // Taken after the gate is released, because a signaller may hold `mutex` while it waits for the
  // gate.
  mutex.lock();
}

void OrcCond::OrcOsCondSignal() {
  const std::lock_guard gate(gate_);
  woken_.notify_one();
}

void OrcCond::OrcOsCondBroadcast() {
  const std::lock_guard gate(gate_);
  woken_.notify_all();
}

}  // namespace orcane
