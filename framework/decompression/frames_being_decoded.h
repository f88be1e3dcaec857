// The frames between the client's DecodeFrame and the end of their callback.

#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "framework/frame_tokens.h"

namespace kestrix {

struct DecompressionFrameEntry {
  void* sourceFrameRefCon = nullptr;
  ZDTime outputPresentationTimeStamp{};
  ZDTime outputDuration{};
  std::optional<KXDecodeFlags> decodeFlags;  // Until the frame is emitted.
};

// Usable from any thread.
class FramesBeingDecoded {
 public:
  // Throws std::bad_alloc.
  KXFrameToken Add(const DecompressionFrameEntry& entry);
  // Nothing for a token that is unknown or was emitted before.
  std::optional<KXDecodeFlags> TakeDecodeFlags(KXFrameToken token);
  // An unknown token has no reference value and invalid times.
  DecompressionFrameEntry Lookup(KXFrameToken token);
  void Remove(KXFrameToken token);

  int32_t Count() const;

  // False when the wait was abandoned.
  bool WaitUntilNone();
  // Ends every wait, now and later.
  void Abandon();

  // Folds the presentation time stamps into a start value.
  ZDTime FoldTimeStamps(ZDTime start, ZDTime (*combine)(ZDTime, ZDTime)) const;
  // The invalid time when there is none.
  ZDTime EarliestTimeStamp() const;
  // The latest valid one; negative infinity when there is none.
  ZDTime LatestTimeStamp() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable emptied_;
  FramesByToken<DecompressionFrameEntry> frames_;
  bool abandoned_ = false;
};

}  // namespace kestrix
