// Pixel buffers as their pools see them.

#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

#include "platform/wexa/buffer.h"
#include "platform/wexa/pixel_format.h"

namespace kestrix {

struct ExtendedPixels {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};

// Where the planes of a buffer lie in its memory.
struct PixelGeometry {
  struct Plane {
    int32_t offset;  // Of the picture's first pixel.
    int32_t bytesPerRow;
    int32_t width;
    int32_t height;
  };

  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  ExtendedPixels extended;
  int32_t planeCount = 0;
  std::array<Plane, kMaxPlanes> planes{};
  int32_t totalBytes = 0;
};

BQStatus PlanPixelGeometry(uint32_t format, int32_t width, int32_t height, BQDictionaryRef attributes,
                           PixelGeometry& geometry);

// For the first usable format, and the first width and height, that a pool's buffer attributes give.
BQStatus PlanForAttributes(BQDictionaryRef attributes, PixelGeometry& geometry);

// The pixels of one buffer, which start as zeros. Throws std::bad_alloc.
class PixelMemory {
 public:
  explicit PixelMemory(size_t size);

  uint8_t* Data() const { return data_; }

  // While it lies unused in a pool: since when, and the memory that has lain there longer.
  std::chrono::steady_clock::time_point idleSince;
  std::unique_ptr<PixelMemory> older;

 private:
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* data_;
};

struct PixelBuffer : Instance<PixelBuffer, WXBuffer> {
  static constexpr char kClassName[] = "WXPixelBuffer";

  PixelBuffer(const PixelGeometry& plan, Ref<BQDictionaryRef> madeWith, std::unique_ptr<PixelMemory> pixels,
              WXPixelBufferPoolRef owner);
  ~PixelBuffer();

  std::string DebugDescription() const;

  const PixelGeometry geometry;
  const Ref<BQDictionaryRef> attributes;
  const Ref<WXPixelBufferPoolRef> pool;  // May be null.
  std::unique_ptr<PixelMemory> memory;
  std::atomic<int32_t> lockCount{0};
};

// Takes back the memory of a buffer that came from the pool.
void RecyclePixelMemory(WXPixelBufferPoolRef pool, std::unique_ptr<PixelMemory> memory) noexcept;

}  // namespace kestrix
