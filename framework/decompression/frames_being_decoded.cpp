/*
 * Keeps a token-keyed table of frames under one mutex that every method takes. A frame enters
 * through Add, gives up its decode flags once through TakeDecodeFlags, can be read by Lookup, and
 * leaves through Remove. Removing the last one wakes the threads in WaitUntilNone, and Abandon
 * wakes them even while frames remain.
 */
#include "framework/decompression/frames_being_decoded.h"

#include <utility>

namespace kestrix {

KXFrameToken FramesBeingDecoded::Add(const DecompressionFrameEntry& entry) {
  const std::lock_guard lock(mutex_);
  return frames_.Add(entry);
}

std::optional<KXDecodeFlags> FramesBeingDecoded::TakeDecodeFlags(KXFrameToken token) {
  const std::lock_guard lock(mutex_);
  DecompressionFrameEntry* entry = frames_.Find(token);
  // The exchange empties the flags but leaves the entry, so a second call for the token gets
  // nothing while Lookup still finds the frame.
  return entry ? std::exchange(entry->decodeFlags, std::nullopt) : std::nullopt;
}

DecompressionFrameEntry FramesBeingDecoded::Lookup(KXFrameToken token) {
  const std::lock_guard lock(mutex_);
  const DecompressionFrameEntry* entry = frames_.Find(token);
  return entry ? *entry : DecompressionFrameEntry{};
}

void FramesBeingDecoded::Remove(KXFrameToken token) {
  const std::lock_guard lock(mutex_);
  frames_.entries.erase(token);
  if (frames_.entries.empty()) emptied_.notify_all();
}

int32_t FramesBeingDecoded::Count() const {
  const std::lock_guard lock(mutex_);
  return frames_.Count();
}

bool FramesBeingDecoded::WaitUntilNone() {
  std::unique_lock lock(mutex_);
  emptied_.wait(lock, [&] { return frames_.entries.empty() || abandoned_; });
  // Tests the table again because abandonment also ends the wait; an abandoned wait on an already
  // empty table still returns true.
  return frames_.entries.empty();
}

void FramesBeingDecoded::Abandon() {
  const std::lock_guard lock(mutex_);
  abandoned_ = true;
  emptied_.notify_all();
}

ZDTime FramesBeingDecoded::FoldTimeStamps(ZDTime start, ZDTime (*combine)(ZDTime, ZDTime)) const {
  const std::lock_guard lock(mutex_);
  // The mutex is held while combine runs, so combine must not call back into this object.
  for (const auto& [token, entry] : frames_.entries) start = combine(start, entry.outputPresentationTimeStamp);
  return start;
}

ZDTime FramesBeingDecoded::EarliestTimeStamp() const { return FoldTimeStamps(kZDTimeInvalid, ZDTimeMinimum); }

ZDTime FramesBeingDecoded::LatestTimeStamp() const {
  return FoldTimeStamps(kZDTimeNegativeInfinity, [](ZDTime latest, ZDTime time) {
    return time.flags & kZDTimeFlag_Valid ? ZDTimeMaximum(latest, time) : latest;
  });
}

}  // namespace kestrix
