// The nine properties that describe the pictures of a compression session.

#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "framework/video_plugin.h"

namespace kestrix {

// Whether a value that is not null suits its key, for pictures of this size.
bool IsValidImageDescriptionValue(BQStringRef key, BQTypeRef value, ZDVideoDimensions size);

// The session's copy of the values. For a key that the encoder supports the encoder has the say, and the copy follows
// at the next refresh. Usable from any thread; its methods throw std::bad_alloc.
class ImageDescription {
 public:
  Ref<BQTypeRef> Value(BQStringRef key) const;
  // True when the value differs from the one before.
  bool Store(BQStringRef key, BQTypeRef value);

  void MarkDirty() { dirty_ = true; }
  // Asks the encoder if anything may have changed there. True when something has.
  bool RefreshFrom(const VideoEncoder& encoder);

  // The extensions, which may be null, with each value that they lack.
  Ref<BQDictionaryRef> Complete(BQDictionaryRef extensions) const;

 private:
  static constexpr size_t kKeyCount = 9;

  mutable std::mutex mutex_;
  std::array<Ref<BQTypeRef>, kKeyCount> values_;
  std::atomic<bool> dirty_{true};
};

}  // namespace kestrix
