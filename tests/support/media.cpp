/*
 * Builds the media objects that tests feed to sessions, and reads or fills pixel buffers. Creation
 * calls that fail throw through ThrowIfFailed, so a returned object can be used without a check.
 * Both pixel functions go through ForEachVisibleRow, and therefore agree on the order of the
 * bytes.
 */
#include "tests/support/media.h"

#include <algorithm>

#include "platform/wexa/pixel_format.h"

namespace kestrix::test {
namespace {

// Visits the planes in order and the rows from the top, with the buffer locked throughout. A pixel
// format without a known layout gets no visits, so VisibleBytes is then empty.
template <class Visitor>
void ForEachVisibleRow(WXPixelBufferRef buffer, Visitor&& visit) {
  const PixelFormatLayout* layout = FindPixelFormatLayout(WXPixelBufferGetPixelFormatType(buffer));
  const LockedPixels pixels(buffer);
  for (int i = 0; layout && i < layout->planeCount; ++i) {
    const PixelPlane plane = pixels.Plane(i);
    const PlaneBlockRecord& blocks = layout->planes[i];
    // A partly used block counts whole: with blocks of 2 pixels and 4 bytes, a width of 5 gives 3
    // blocks, or 12 bytes. Padding behind them is left out.
    const size_t rowBytes = (plane.width + blocks.blockWidth - 1) / blocks.blockWidth * blocks.BytesPerBlock();
    for (int32_t y = 0; y < plane.height; ++y) visit(std::span(plane.Row(y), rowBytes));
  }
}

}  // namespace

Ref<ZDFormatDescriptionRef> MakeFormat(uint32_t codecType, ZDVideoDimensions size, BQDictionaryRef extensions) {
  Ref<ZDFormatDescriptionRef> format;
  ThrowIfFailed(ZDVideoFormatDescriptionCreate(nullptr, codecType, size.width, size.height, extensions, format.Out()));
  return format;
}

Ref<BQMutableDictionaryRef> AtomExtensions(BQStringRef name, std::span<const uint8_t> payload) {
  return MakeDictionary(
      {{kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms, MakeDictionary({{name, MakeData(payload)}})}});
}

Ref<ZDSampleBufferRef> MakeSampleOf(ZDFormatDescriptionRef format, std::span<const uint8_t> bytes, int64_t frame) {
  // Each sample lasts one frame, and frame 30 is shown at 1 second.
  Ref<ZDSampleBufferRef> sample = MakeSample(format, bytes.size(), {FrameTime(1), FrameTime(frame), kZDTimeInvalid});
  std::ranges::copy(bytes, SampleBytes(sample).begin());
  return sample;
}

Ref<BQMutableDictionaryRef> WithPixelFormat(uint32_t pixelFormat) {
  return MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, pixelFormat}});
}

Ref<WXPixelBufferRef> MakePixelBuffer(uint32_t pixelFormat, ZDVideoDimensions size, BQDictionaryRef attributes) {
  Ref<WXPixelBufferRef> buffer;
  ThrowIfFailed(WXPixelBufferCreate(nullptr, size.width, size.height, pixelFormat, attributes, buffer.Out()));
  return buffer;
}

std::vector<uint8_t> VisibleBytes(WXPixelBufferRef buffer) {
  std::vector<uint8_t> bytes;
  ForEachVisibleRow(buffer, [&](std::span<uint8_t> row) { bytes.insert(bytes.end(), row.begin(), row.end()); });
  return bytes;
}

// Needs at least one byte. The position runs on across rows and planes: 3 bytes over two rows of 4
// give 0 1 2 0, then 1 2 0 1.
void SetVisibleBytes(WXPixelBufferRef buffer, std::span<const uint8_t> bytes) {
  size_t next = 0;
  ForEachVisibleRow(buffer, [&](std::span<uint8_t> row) {
    for (uint8_t& byte : row) {
      byte = bytes[next];
      if (++next == bytes.size()) next = 0;
    }
  });
}

Ref<BQTypeRef> PropertyOf(KXSessionRef session, BQStringRef key) {
  Ref<BQTypeRef> value;
  KXSessionCopyProperty(session, key, nullptr, value.Out());
  return value;
}

KXStatus SetProperty(KXSessionRef session, BQStringRef key, const Boxed& value) {
  return KXSessionSetProperty(session, key, value.Get());
}

}  // namespace kestrix::test
