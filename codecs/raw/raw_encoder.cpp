// The raw encoder: every frame as rows of RGB or ARGB pixels without padding. Its codec type is the pixel depth.

#include <kestrix/codecs.h>

#include <cstring>

#include "codecs/plugin.h"

namespace kestrix {
namespace {

// Bytes per pixel of the ARGB source, whichever depth is written.
constexpr int kSourcePixelBytes = 4;

// The source is read through Row(y), since its rows may lie further apart than their pixels reach;
// the output has no gaps. At width 3, row 2 begins at byte 24.
void RawVideoEncoder_CopyRows32(const PixelPlane& source, uint8_t* destination) {
  const size_t rowBytes = static_cast<size_t>(source.width) * kSourcePixelBytes;
  for (int32_t y = 0; y < source.height; ++y) std::memcpy(destination + y * rowBytes, source.Row(y), rowBytes);
}

// Drops the alpha byte.
void RawVideoEncoder_PackRows24(const PixelPlane& source, uint8_t* destination) {
  for (int32_t y = 0; y < source.height; ++y) {
    // Each row starts again from its own address, which steps over any padding, while destination
    // runs on across rows and so leaves no gaps.
    const uint8_t* pixel = source.Row(y);
    for (int32_t x = 0; x < source.width; ++x, pixel += kSourcePixelBytes, destination += 3) {
      // The bytes FF 10 20 30 become 10 20 30.
      std::memcpy(destination, pixel + 1, 3);
    }
  }
}

class RawVideoEncoder {
 public:
  static constexpr char kClassName[] = "RawVideoEncoder";

  explicit RawVideoEncoder(uint32_t codecType) : depth_(codecType) {}

  KXStatus RawVideoEncoder_StartSession(KXEncoderSessionRef session, ZDVideoDimensions size,
                                        BQAllocatorRef dataAllocator) {
    // The product is taken in 64 bits so that it can't overflow, and the limit keeps a 32-bit
    // frame within INT32_MAX bytes: 32768 x 16384 is one pixel too many.
    if (size.width < 1 || size.height < 1 || int64_t{size.width} * size.height > INT32_MAX / kSourcePixelBytes) {
      return KXErrorParameter;
    }
    session_ = session;
    size_ = size;
    dataAllocator_ = Retain(dataAllocator);
    // A description kept from an earlier session would carry that session's size.
    format_ = nullptr;
    KXEncoderSessionSetPixelBufferAttributes(session, MakePixelBufferAttributes({kWXPixelFormat_ARGB}, size));
    return KXSuccess;
  }

  KXStatus RawVideoEncoder_EncodeFrame(const EncodeCall& call) {
    Ref<ZDSampleBufferRef> sample;
    const KXStatus status = Guarded([&] { return Encode(call, sample); });
    // Emitted on failure too, so that the call's token gets its status. The errors Encode returns
    // all come before it makes the sample, which is then still empty.
    KXEncoderSessionEmitEncodedFrame(session_, call.token, status, call.infoFlags, sample);
    return status;
  }

  // Nothing is held back to flush: EncodeFrame emits before it returns.
  KXStatus RawVideoEncoder_CompleteFrames(ZDTime) { return KXSuccess; }

  static constexpr auto kStartSession = &RawVideoEncoder::RawVideoEncoder_StartSession;
  static constexpr auto kEncodeFrame = &RawVideoEncoder::RawVideoEncoder_EncodeFrame;
  static constexpr auto kCompleteFrames = &RawVideoEncoder::RawVideoEncoder_CompleteFrames;

 private:
  KXStatus Encode(const EncodeCall& call, Ref<ZDSampleBufferRef>& sample) {
    // The constructor takes any codec type, so an unsuited one shows only here, at each frame.
    if (depth_ != 24 && depth_ != 32) return KXErrorVideoEncoderUnsupportedFormat;
    if (!format_) {
      const auto extensions =
          MakeDictionary({{kZDFormatDescriptionExtension_FormatName, depth_ == 24 ? "24RGB"_bq : "32ARGB"_bq}});
      KX_RETURN_IF_FAILED(KXEncoderSessionCreateVideoFormatDescription(session_, depth_, size_.width, size_.height,
                                                                       extensions, format_.Out()));
    }
    const LockedPixels pixels(call.image);
    KX_RETURN_IF_FAILED(pixels.Status());
    const PixelPlane source = pixels.Plane();
    // The copy runs over the source's dimensions but the sample is sized from the session's, so a
    // mismatch could overrun the sample.
    if (WXPixelBufferGetPixelFormatType(call.image) != kWXPixelFormat_ARGB || source.width != size_.width ||
        source.height != size_.height) {
      return KXErrorParameter;
    }

    // 640 x 480 gives 921600 bytes at depth 24 and 1228800 at 32.
    const size_t length = static_cast<size_t>(size_.width) * size_.height * (depth_ / 8);
    sample = MakeSample(format_, length, {call.duration, call.presentationTimeStamp, kZDTimeInvalid}, dataAllocator_);
    (depth_ == 24 ? RawVideoEncoder_PackRows24 : RawVideoEncoder_CopyRows32)(source, SampleBytes(sample).data());
    return KXSuccess;
  }

  const uint32_t depth_;
  KXEncoderSessionRef session_ = nullptr;
  ZDVideoDimensions size_{};
  Ref<BQAllocatorRef> dataAllocator_;
  Ref<ZDFormatDescriptionRef> format_;  // Made at the first frame, when the session's properties are settled.
};

}  // namespace
}  // namespace kestrix

KXStatus RawVideoEncoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoEncoderRef* encoderOut) {
  return kestrix::EncoderPlugin<kestrix::RawVideoEncoder>::CreateInstance(codecType, allocator, encoderOut);
}
