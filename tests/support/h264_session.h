// A decompression session seen frame by frame, which suits a decoder that emits each frame before it returns.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/sessions.h"

namespace kestrix::test {

struct DecodedFrame {
  size_t callbacks = 0;
  KXStatus status = KXSuccess;  // without a callback, that of the call
  KXDecodeInfoFlags infoFlags = 0;
  Ref<WXImageBufferRef> image;

  bool Dropped() const { return status == KXSuccess && infoFlags == KXDecodeInfoFrameDropped && !image; }

  // The visible bytes of a 2vuy image, or those of a 420v or 420f image as three planes. Empty without an image.
  std::vector<uint8_t> Pixels() const;
};

Ref<ZDFormatDescriptionRef> MakeH264Format(std::span<const uint8_t> avcC, int width, int height,
                                           const Boxed& fullRange = nullptr);

class H264Session {
 public:
  // A pixel format of 0 leaves the choice to the decoder.
  explicit H264Session(ZDFormatDescriptionRef format, uint32_t pixelFormat = 0)
      : session_(format, pixelFormat != 0 ? WithPixelFormat(pixelFormat) : nullptr) {}

  KXDecompressionSessionRef Get() const { return session_.session; }
  ZDFormatDescriptionRef Format() const { return session_.format; }

  KXStatus Set(BQStringRef key, const Boxed& value) { return SetProperty(Get(), key, value); }
  Ref<BQTypeRef> Copy(BQStringRef key) { return PropertyOf(Get(), key); }

  DecodedFrame Decode(ZDSampleBufferRef sample) { return Outcome(session_.Decode(sample)); }
  DecodedFrame Decode(std::span<const uint8_t> bytes) { return Outcome(session_.Decode(bytes)); }

 private:
  DecodedFrame Outcome(KXStatus status);

  DecodeSession session_;
};

}  // namespace kestrix::test
