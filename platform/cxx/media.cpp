#include "platform/cxx/media.h"

namespace kestrix {

LockedPixels::LockedPixels(WXPixelBufferRef buffer, uint32_t flags)
    : buffer_(buffer), flags_(flags), status_(WXPixelBufferLockBaseAddress(buffer, flags)) {}

LockedPixels::~LockedPixels() {
  if (status_ == BQSuccess) WXPixelBufferUnlockBaseAddress(buffer_, flags_);
}

PixelPlane LockedPixels::Plane(int32_t index) const {
  return {static_cast<uint8_t*>(WXPixelBufferGetBaseAddressOfPlane(buffer_, index)),
          WXPixelBufferGetBytesPerRowOfPlane(buffer_, index), WXPixelBufferGetWidthOfPlane(buffer_, index),
          WXPixelBufferGetHeightOfPlane(buffer_, index)};
}

Ref<BQMutableDictionaryRef> MakePixelBufferAttributes(std::initializer_list<uint32_t> formats, ZDVideoDimensions size,
                                                      int32_t extendedRight, int32_t extendedBottom) {
  const Ref<BQMutableArrayRef> list = MakeArray();
  for (const uint32_t format : formats) Append(list, format);
  Ref<BQMutableDictionaryRef> attributes = MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, list},
                                                           {kWXPixelBufferWidthKey, size.width},
                                                           {kWXPixelBufferHeightKey, size.height}});
  if (extendedRight > 0) Set(attributes, kWXPixelBufferExtendedPixelsRightKey, extendedRight);
  if (extendedBottom > 0) Set(attributes, kWXPixelBufferExtendedPixelsBottomKey, extendedBottom);
  return attributes;
}

void Attach(WXBufferRef buffer, BQStringRef key, const Boxed& value) {
  if (!value.Get()) return WXBufferRemoveAttachment(buffer, key);
  ThrowIfFailed(WXBufferSetAttachment(buffer, key, value.Get(), kWXAttachmentMode_Propagate));
}

BQDataRef ExtensionAtomOf(ZDFormatDescriptionRef description, BQStringRef name) {
  const BQTypeRef atom =
      Get(ZDFormatDescriptionGetExtension(description, kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms),
          name);
  return Cast<BQDataRef>(ItemsOf(atom).empty() ? atom : ItemsOf(atom).front().Get());
}

std::span<uint8_t> SampleBytes(ZDSampleBufferRef sample) {
  uint8_t* data = nullptr;
  size_t length = 0;
  ZDBlockBufferGetDataPointer(ZDSampleBufferGetDataBuffer(sample), 0, &length, nullptr, &data);
  return {data, length};
}

Ref<ZDSampleBufferRef> MakeSample(ZDFormatDescriptionRef description, size_t size, const ZDSampleTiming& timing,
                                  BQAllocatorRef dataAllocator) {
  Ref<ZDBlockBufferRef> block;
  ThrowIfFailed(ZDBlockBufferCreateWithMemoryBlock(nullptr, nullptr, size, dataAllocator, block.Out()));
  Ref<ZDSampleBufferRef> sample;
  ThrowIfFailed(ZDSampleBufferCreate(nullptr, block, description, 1, &timing, &size, sample.Out()));
  return sample;
}

BQDictionaryRef SampleAttachments(ZDSampleBufferRef sample) {
  return Cast<BQDictionaryRef>(BQArrayGetValueAtIndex(ZDSampleBufferGetSampleAttachmentsArray(sample, false), 0));
}

BQMutableDictionaryRef MutableSampleAttachments(ZDSampleBufferRef sample) {
  const BQArrayRef attachments = ZDSampleBufferGetSampleAttachmentsArray(sample, true);
  if (!attachments) throw std::bad_alloc();
  return Cast<BQMutableDictionaryRef>(BQArrayGetValueAtIndex(attachments, 0));
}

}  // namespace kestrix
