/*
 * Decodes uncompressed 4:2:2 video by copying each sample, row by row, into a newly created image.
 * Starting a session stores the picture size and asks for 2vuy buffers; each decode call then
 * works out the row distance from the sample's length, creates the image, checks it against the
 * stored size and copies. That size is the only state, so frames don't depend on one another.
 */
#include "codecs/raw/yuv422_decoder.h"

#include <cstring>

#include "codecs/plugin.h"

namespace kestrix {
namespace {

// Returned when the created image has another pixel format or size than the session asked for.
constexpr KXStatus kUnexpectedBuffer = -50;

class YUV422VideoDecoder {
 public:
  static constexpr char kClassName[] = "YUV422VideoDecoder";

  static BQDictionaryRef SupportedProperties() { return EmptyDictionary(); }
  // Serves reading (Value = BQTypeRef*) and writing (Value = BQTypeRef) alike.
  template <class Value>
  KXStatus YUV422VideoDecoder_CopyOrSetProperty(BQStringRef, Value) {
    // Refuses every key, in keeping with the empty dictionary of supported properties; when
    // reading, the caller's value is left untouched.
    return KXErrorPropertyNotSupported;
  }

  // Every frame is emitted inside its call, so there is nothing to stop.
  void YUV422VideoDecoder_Invalidate() {}

  KXStatus YUV422VideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    size_ = ZDVideoFormatDescriptionGetDimensions(format);
    KXDecoderSessionSetPixelBufferAttributes(
        session, MakePixelBufferAttributes({kWXPixelFormat_2vuy}, size_, PaddingToMacroblock(size_.width),
                                           PaddingToMacroblock(size_.height)));
    return KXSuccess;
  }

  KXStatus YUV422VideoDecoder_DecodeFrame(DecodeCall& call) {
    const std::span<const uint8_t> data = SampleBytes(call.sample);
    const size_t rowBytes = static_cast<size_t>(size_.width) * 2;
    // Rows may carry padding: 32 bytes for a 6 x 2 picture give a step of 16, of which 12 are
    // copied. The height test also avoids a division by zero.
    const size_t rowStep = size_.height > 0 ? data.size() / size_.height : 0;
    // With a step of at least rowBytes, the last row read still ends inside the sample.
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

  static constexpr auto kSupportedProperties = &YUV422VideoDecoder::SupportedProperties;
  static constexpr auto kSetProperty = &YUV422VideoDecoder::YUV422VideoDecoder_CopyOrSetProperty<BQTypeRef>;
  static constexpr auto kCopyProperty = &YUV422VideoDecoder::YUV422VideoDecoder_CopyOrSetProperty<BQTypeRef*>;
  static constexpr auto kInvalidate = &YUV422VideoDecoder::YUV422VideoDecoder_Invalidate;
  static constexpr auto kStartSession = &YUV422VideoDecoder::YUV422VideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &YUV422VideoDecoder::YUV422VideoDecoder_DecodeFrame;

 private:
  // Zero until a session starts; a frame decoded before that fails as bad data.
  ZDVideoDimensions size_{};
};

}  // namespace

KXStatus YUV422VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                           KXVideoDecoderRef* decoderOut) {
  return DecoderPlugin<YUV422VideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}

}  // namespace kestrix
