/*
 * Passes frames that need conversion to one worker thread through a single slot, under one mutex
 * and one condition variable. Queue starts the thread on first use and fills the slot; Serve
 * empties it and has the owner convert and deliver with the mutex released. Drain waits for the
 * slot and the worker to be idle. Once a stop is requested, Queue refuses frames and Serve ends
 * after the last accepted one.
 */
#include "framework/decompression/async_pixel_transfer.h"

#include "framework/decompression/decoder_session.h"
#include "platform/brasq/preferences.h"

namespace kestrix {
namespace {

// The preference is read once per process, so a later change has no effect until the next start.
bool IsAllowedByPreference() {
  static const bool allowed = [] {
    const std::string_view preference = BQPreferencesGetAppValue("asyncpixeltransfer");
    return preference != "disable" && preference != "disabled";
  }();
  return allowed;
}

}  // namespace

bool AsyncPixelTransfer::Queue(DecodedFrame& frame) {
  std::unique_lock lock(mutex_);
  if (!IsAllowedByPreference() || stopRequested_ || thread_.IsCurrent()) return false;
  if (!thread_.IsStarted()) {
    // The thread keeps its owner alive, since a callback on it may release the session.
    const KXStatus status = Guarded([&] {
      return thread_.RukThreadCreate("com.tarvisk.zendra.asyncpixeltransfer",
                                     [this, alive = Retain(&owner_)] { Serve(); });
    });
    if (status != KXSuccess) return false;
  }
  // The wait releases the mutex, so a stop may arrive meanwhile and must be checked again before
  // the frame is moved.
  changed_.wait(lock, [&] { return !slot_ || stopRequested_; });
  if (stopRequested_) return false;
  frame.infoFlags |= KXDecodeInfoAsynchronous;
  slot_ = std::move(frame);
  changed_.notify_all();
  return true;
}

void AsyncPixelTransfer::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopRequested_ || (!slot_ && !converting_) || thread_.IsCurrent(); });
}

void AsyncPixelTransfer::SetThreadProperties(const RukThreadProperties& properties) {
  const std::lock_guard lock(mutex_);
  if (!stopRequested_) thread_.RukThreadSetProperty(properties);
}

void AsyncPixelTransfer::RequestStop() {
  const std::lock_guard lock(mutex_);
  stopRequested_ = true;
  changed_.notify_all();
}

void AsyncPixelTransfer::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return slot_ || stopRequested_; });
    // An empty slot here means a stop. A filled one is delivered first, so an accepted frame keeps
    // its callback.
    if (!slot_) return;
    std::optional<DecodedFrame> frame = std::exchange(slot_, std::nullopt);
    if (stopRequested_) frame->status = KXErrorInvalidSession;
    converting_ = true;
    changed_.notify_all();

    lock.unlock();
    owner_.TransferAndDeliver(*frame);
    // Lets go of the buffers before the worker counts as idle.
    frame.reset();
    lock.lock();
    converting_ = false;
    changed_.notify_all();
  }
}

}  // namespace kestrix
