#include "codecs/raw/yuv422_decoder.h"

#include <cstring>

#include "codecs/plugin.h"

namespace kestrix {
namespace {

constexpr KXStatus kUnexpectedBuffer = -50;

class YUV422VideoDecoder {
 public:
  static constexpr char kClassName[] = "YUV422VideoDecoder";

  static BQDictionaryRef SupportedProperties() { return EmptyDictionary(); }
  KXStatus SetProperty(BQStringRef, BQTypeRef) { return KXErrorPropertyNotSupported; }
  KXStatus CopyProperty(BQStringRef, BQTypeRef*) { return KXErrorPropertyNotSupported; }

  // Every frame is emitted inside its call, so there is nothing to stop.
  void Invalidate() {}

  KXStatus StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    size_ = ZDVideoFormatDescriptionGetDimensions(format);
    KXDecoderSessionSetPixelBufferAttributes(
        session, MakePixelBufferAttributes({kWXPixelFormat_2vuy}, size_, PaddingToMacroblock(size_.width),
                                           PaddingToMacroblock(size_.height)));
    return KXSuccess;
  }

  KXStatus DecodeFrame(DecodeCall& call) {
    const std::span<const uint8_t> data = SampleBytes(call.sample);
    const size_t rowBytes = static_cast<size_t>(size_.width) * 2;
    const size_t rowStep = size_.height > 0 ? data.size() / size_.height : 0;
    if (rowStep == 0 || rowStep < rowBytes) return KXErrorVideoDecoderBadData;

    KX_RETURN_IF_FAILED(call.CreateImage());
    const LockedPixels pixels(call.image);
    const PixelPlane plane = pixels.Plane();
    if (WXPixelBufferGetPixelFormatType(call.image) != kWXPixelFormat_2vuy || plane.width != size_.width ||
        plane.height != size_.height) {
      return kUnexpectedBuffer;
    }
    for (int32_t y = 0; y < plane.height; ++y) std::memcpy(plane.Row(y), &data[y * rowStep], rowBytes);
    return KXSuccess;
  }

 private:
  ZDVideoDimensions size_{};
};

}  // namespace

KXStatus YUV422VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                           KXVideoDecoderRef* decoderOut) {
  return DecoderPlugin<YUV422VideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}

}  // namespace kestrix
