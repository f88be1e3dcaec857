// Pixel buffers and samples in C++. Whatever allocates throws std::bad_alloc.

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/cxx/values.h"

namespace kestrix {

// The visible part of one plane.
struct PixelPlane {
  uint8_t* data = nullptr;
  int32_t bytesPerRow = 0;
  int32_t width = 0;  // In the plane's own samples.
  int32_t height = 0;

  uint8_t* Row(int32_t y) const { return data + ptrdiff_t{y} * bytesPerRow; }
};

// Keeps a pixel buffer's base address locked. That fails only for something that is not a pixel buffer.
class LockedPixels {
 public:
  explicit LockedPixels(WXPixelBufferRef buffer, uint32_t flags = 0);
  LockedPixels(const LockedPixels&) = delete;
  LockedPixels& operator=(const LockedPixels&) = delete;
  ~LockedPixels();

  BQStatus Status() const { return status_; }
  // Empty for a plane that the format does not have.
  PixelPlane Plane(int32_t index = 0) const;

 private:
  WXPixelBufferRef buffer_;
  uint32_t flags_;
  BQStatus status_;
};

// What a codec announces: an array of formats, the size, and the extended pixels that are above 0.
Ref<BQMutableDictionaryRef> MakePixelBufferAttributes(std::initializer_list<uint32_t> formats, ZDVideoDimensions size,
                                                      int32_t extendedRight = 0, int32_t extendedBottom = 0);

// The pixels that are missing to the next multiple of 16.
constexpr int32_t PaddingToMacroblock(int32_t size) { return static_cast<int32_t>(-static_cast<uint32_t>(size) & 15); }

// Attachments that propagate. A null value removes the attachment.
void Attach(WXBufferRef buffer, BQStringRef key, const Boxed& value);
inline BQTypeRef AttachmentOf(WXBufferRef buffer, BQStringRef key) {
  return WXBufferGetAttachment(buffer, key, nullptr);
}

// The payload of an extension atom such as "avcC"_bq, the first if there are several; null when there is none.
BQDataRef ExtensionAtomOf(ZDFormatDescriptionRef description, BQStringRef name);

// The bytes of a sample buffer; empty when it has no block.
std::span<uint8_t> SampleBytes(ZDSampleBufferRef sample);

// One sample with size uninitialised bytes from the data allocator.
Ref<ZDSampleBufferRef> MakeSample(ZDFormatDescriptionRef description, size_t size, const ZDSampleTiming& timing,
                                  BQAllocatorRef dataAllocator = nullptr);

// The attachments of the buffer's first sample: null when there are none, or made on demand.
BQDictionaryRef SampleAttachments(ZDSampleBufferRef sample);
BQMutableDictionaryRef MutableSampleAttachments(ZDSampleBufferRef sample);

}  // namespace kestrix
