// The pixel-buffer pools between a client and a codec.

#pragma once

#include <kestrix/pixel_buffers.h>

#include "platform/cxx/values.h"

namespace kestrix {

// The dictionaries may be null.
struct PoolRequest {
  BQAllocatorRef allocator;
  BQDictionaryRef clientAttributes;
  BQDictionaryRef codecAttributes;
  BQDictionaryRef clientPoolAttributes;
  ZDVideoDimensions size;  // For a description that has none.
};

// The pools of a session, built when they are needed. The session guards them.
struct SessionPools {
  // Does nothing unless the pools are stale. A failure leaves them as they were. Throws std::bad_alloc.
  KXStatus Refresh(const PoolRequest& request);

  // Also true while there are no pools at all.
  bool IsShared() const { return client.Get() == codec.Get(); }

  // Keeps a pool that is lent out alive across a rebuild on another thread.
  WXPixelBufferPoolRef Lend(const Ref<WXPixelBufferPoolRef>& pool) { return lent = pool; }

  Ref<WXPixelBufferPoolRef> client;
  Ref<WXPixelBufferPoolRef> codec;
  Ref<WXPixelBufferPoolRef> lent;
  bool stale = true;
};

// The one description that satisfies all in the array, or null when there is none. Throws std::bad_alloc.
Ref<BQDictionaryRef> ResolveAttributes(BQArrayRef attributesList, BQAllocatorRef allocator = nullptr);

// The format, or the array of formats, that attributes ask for; or null.
inline Ref<BQTypeRef> PixelFormatsOf(BQTypeRef attributes) {
  return Retain(Get(attributes, kWXPixelBufferPixelFormatTypeKey));
}

}  // namespace kestrix
