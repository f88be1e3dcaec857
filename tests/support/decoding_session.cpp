/*
 * Hands a sample to a decompression session and gives the test its outcome as a plain value.
 * Decode passes the address of a local frame as the reference of that call, Receive fills it in
 * through the pointer, and Pixels later copies the image into packed bytes. The frame lives on the
 * stack of Decode, so the callback has to run before the decode call returns.
 */
#include "tests/support/decoding_session.h"

#include <algorithm>

namespace kestrix::test {
namespace {

void Receive(void*, void* frameRefCon, KXStatus status, KXDecodeInfoFlags infoFlags, WXImageBufferRef image, ZDTime,
             ZDTime) {
  auto& frame = *static_cast<DecodedFrame*>(frameRefCon);
  // The old count goes into the new value, so a second callback for one sample shows as 2.
  frame = {frame.callbacks + 1, status, infoFlags, Retain(image)};
}

}  // namespace

std::vector<uint8_t> DecodedFrame::Pixels() const {
  if (!image) return {};
  const LockedPixels pixels(image);
  const PixelPlane first = pixels.Plane(0);
  const PixelPlane chroma = pixels.Plane(1);
  // Without a second plane the pixels are packed at two bytes each: a width of 16 gives rows of 32
  // bytes, not 16.
  const size_t rowSize = chroma.data ? first.width : 2 * first.width;
  const size_t chromaSize = static_cast<size_t>(chroma.width) * chroma.height;

  std::vector<uint8_t> bytes(rowSize * first.height + 2 * chromaSize);
  uint8_t* out = bytes.data();
  for (int y = 0; y < first.height; ++y) out = std::copy_n(first.Row(y), rowSize, out);
  for (int y = 0; y < chroma.height; ++y) {
    const uint8_t* pair = chroma.Row(y);
    for (int x = 0; x < chroma.width; ++x, ++out, pair += 2) {
      out[0] = pair[0];
      // For 16x16 pixels the first pair goes to bytes 256 and 256 + 64 = 320.
      out[chromaSize] = pair[1];
    }
  }
  return bytes;
}

Ref<ZDFormatDescriptionRef> MakeH264Format(std::span<const uint8_t> avcC, int width, int height,
                                           std::initializer_list<KeyAndValue> extensions) {
  const Ref<BQMutableDictionaryRef> all = MakeDictionary(extensions);
  Set(all, kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms,
      MakeDictionary({{"avcC"_bq, MakeData(avcC)}}));
  Ref<ZDFormatDescriptionRef> format;
  ZDVideoFormatDescriptionCreate(nullptr, kKXCodecType_H264, width, height, all, format.Out());
  return format;
}

Ref<ZDSampleBufferRef> MakeSampleOf(ZDFormatDescriptionRef format, std::span<const uint8_t> bytes) {
  Ref<ZDSampleBufferRef> sample = MakeSample(format, bytes.size(), {});
  std::copy(bytes.begin(), bytes.end(), SampleBytes(sample).begin());
  return sample;
}

DecodingSession::DecodingSession(Ref<ZDFormatDescriptionRef> format, uint32_t pixelFormat)
    : format_(std::move(format)) {
  Ref<BQMutableDictionaryRef> attributes;
  if (pixelFormat != 0) attributes = MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, pixelFormat}});
  const KXDecompressionOutputCallbackRecord callback{Receive, nullptr};
  KXDecompressionSessionCreate(nullptr, format_, nullptr, attributes, &callback, session_.Out());
}

KXStatus DecodingSession::Set(BQStringRef key, const Boxed& value) {
  return KXDecompressionSessionSetProperty(session_, key, value.Get());
}

Ref<BQTypeRef> DecodingSession::Copy(BQStringRef key) {
  Ref<BQTypeRef> value;
  KXDecompressionSessionCopyProperty(session_, key, nullptr, value.Out());
  return value;
}

DecodedFrame DecodingSession::Decode(ZDSampleBufferRef sample) {
  DecodedFrame frame;
  const KXStatus status = KXDecompressionSessionDecodeFrame(session_, sample, 0, &frame, nullptr);
  // Without a callback the frame still holds its default of success, which would hide a failed
  // call.
  if (frame.callbacks == 0) frame.status = status;
  return frame;
}

}  // namespace kestrix::test
