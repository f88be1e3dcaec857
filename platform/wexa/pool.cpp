// Pixel-buffer pools. Only the memory is kept, so every buffer starts as a new object without attachments.

#include "platform/cxx/values.h"
#include "platform/wexa/pixel_buffer.h"

using namespace kestrix;

// Keeps the memory of destroyed buffers in a list linked through PixelMemory::older, last returned
// first. The geometry is fixed at creation, so any memory in the list fits any new buffer. Each
// buffer retains its pool, so the pool is not destroyed while buffers from it are still in use.
struct WXPixelBufferPool : Instance<WXPixelBufferPool> {
  static constexpr char kClassName[] = "WXPixelBufferPool";
  using Clock = std::chrono::steady_clock;

  WXPixelBufferPool(const PixelGeometry& plan, BQDictionaryRef ofPool, BQDictionaryRef ofBuffers)
      : geometry(plan),
        poolAttributes(ofPool ? MutableCopy(ofPool) : nullptr),
        bufferAttributes(MutableCopy(ofBuffers)),
        minimumCount_(GetNumber<int32_t>(ofPool, kWXPixelBufferPoolMinimumBufferCountKey).value_or(0)) {}

  ~WXPixelBufferPool() { Free(idle_); }

  // The memory that was used last is the likeliest to be in the cache.
  std::unique_ptr<PixelMemory> Take() {
    {
      // The lock ends with this block, so that allocating and zeroing new memory does not hold up
      // other threads. Memory taken from the list still has the pixels of its last buffer.
      const std::lock_guard lock(mutex_);
      if (idle_) return std::exchange(idle_, std::move(idle_->older));
    }
    return std::make_unique<PixelMemory>(geometry.totalBytes);
  }

  void PutBack(std::unique_ptr<PixelMemory> memory) {
    const std::lock_guard lock(mutex_);
    // Read under the lock, so that times never increase from the front of the list to its back.
    const Clock::time_point now = Clock::now();
    memory->idleSince = now;
    memory->older = std::move(idle_);
    idle_ = std::move(memory);
    // A maximum age of zero turns trimming off.
    if (maxAge_.count() == 0) return;

    std::unique_ptr<PixelMemory>* link = &idle_;
    // Since ages grow along the list, everything behind the first entry to drop can go too. With a
    // minimum of 2, a limit of 1 second and ages of 0, 0.5, 0.8, 1.5 and 3, the first three stay
    // and the last two are freed.
    for (int32_t kept = 0; *link && (kept < minimumCount_ || now - (*link)->idleSince <= maxAge_); ++kept) {
      link = &(*link)->older;
    }
    Free(*link);
  }

  // Takes effect when memory is next put back, since nothing else trims the list.
  void SetMaxAge(double seconds) {
    const std::lock_guard lock(mutex_);
    maxAge_ = std::chrono::duration<double>(seconds);
  }

  const PixelGeometry geometry;
  const Ref<BQDictionaryRef> poolAttributes;
  const Ref<BQDictionaryRef> bufferAttributes;

 private:
  // In a loop, since the list's own destructor would recurse.
  static void Free(std::unique_ptr<PixelMemory>& list) {
    while (list) list = std::move(list->older);
  }

  const int32_t minimumCount_;
  std::mutex mutex_;
  std::chrono::duration<double> maxAge_{1.0};
  std::unique_ptr<PixelMemory> idle_;
};

void kestrix::RecyclePixelMemory(WXPixelBufferPoolRef pool, std::unique_ptr<PixelMemory> memory) noexcept {
  pool->PutBack(std::move(memory));
}

BQStatus kestrix::PlanForAttributes(BQDictionaryRef attributes, PixelGeometry& geometry) {
  const auto width = ToNumber<int32_t>(FirstChoice(Get(attributes, kWXPixelBufferWidthKey)));
  const auto height = ToNumber<int32_t>(FirstChoice(Get(attributes, kWXPixelBufferHeightKey)));
  BQStatus status = WXErrorInvalidAttributes;
  if (!width || !height) return status;
  // Retained so that the choices stay alive throughout the loop.
  const Ref<BQTypeRef> formats = Retain(Get(attributes, kWXPixelBufferPixelFormatTypeKey));
  for (const BQTypeRef choice : ChoicesOf(formats)) {
    const auto format = ToNumber<uint32_t>(choice);
    // A failed plan moves on to the next choice, and the last failure is reported if none
    // succeeds. A choice that is not a number leaves the status as it was.
    if (format) status = PlanPixelGeometry(*format, *width, *height, attributes, geometry);
    if (status == BQSuccess) break;
  }
  return status;
}

BQTypeID WXPixelBufferPoolGetTypeID() { return WXPixelBufferPool::TypeID(); }

BQStatus WXPixelBufferPoolCreate(BQAllocatorRef allocator, BQDictionaryRef poolAttributes,
                                 BQDictionaryRef bufferAttributes, WXPixelBufferPoolRef* poolOut) {
  return CreateInto(poolOut, [&](Ref<WXPixelBufferPoolRef>& pool) {
    if (!IsValidOrNull(poolAttributes) || !IsValid(bufferAttributes)) return BQErrorParameter;
    PixelGeometry geometry;
    // Planning here makes unusable attributes fail when the pool is created, and spares each
    // buffer the work.
    KX_RETURN_IF_FAILED(PlanForAttributes(bufferAttributes, geometry));
    pool = Make<WXPixelBufferPool>(allocator, geometry, poolAttributes, bufferAttributes);
    return BQSuccess;
  });
}

BQStatus WXPixelBufferPoolCreatePixelBuffer(BQAllocatorRef allocator, WXPixelBufferPoolRef pool,
                                            WXPixelBufferRef* bufferOut) {
  return CreateInto(bufferOut, [&](Ref<WXPixelBufferRef>& buffer) {
    if (!IsValid(pool)) return BQErrorParameter;
    buffer = Make<PixelBuffer>(allocator, pool->geometry, pool->bufferAttributes, pool->Take(), pool);
    return BQSuccess;
  });
}

BQDictionaryRef WXPixelBufferPoolGetAttributes(WXPixelBufferPoolRef pool) {
  return IsValid(pool) ? pool->poolAttributes.Get() : nullptr;
}

BQDictionaryRef WXPixelBufferPoolGetPixelBufferAttributes(WXPixelBufferPoolRef pool) {
  return IsValid(pool) ? pool->bufferAttributes.Get() : nullptr;
}

BQStatus WXPixelBufferPoolSetMaxBufferAge(WXPixelBufferPoolRef pool, double seconds) {
  // Written as a negation so that NaN, which compares false with everything, is rejected too.
  if (!IsValid(pool) || !(seconds >= 0)) return BQErrorParameter;
  pool->SetMaxAge(seconds);
  return BQSuccess;
}
