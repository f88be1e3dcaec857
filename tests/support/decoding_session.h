// A decompression session for tests and fuzz targets, with decoders that emit each frame before they return.

#pragma once

#include <kestrix/kestrix.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/cxx/media.h"

namespace kestrix::test {

struct DecodedFrame {
  int callbacks = 0;
  KXStatus status = KXSuccess;
  KXDecodeInfoFlags infoFlags = 0;
  Ref<WXImageBufferRef> image;

  bool Dropped() const { return status == KXSuccess && infoFlags == KXDecodeInfoFrameDropped && !image; }

  // The visible bytes of a 2vuy image, or those of a 420v or 420f image as three planes. Empty without an image.
  std::vector<uint8_t> Pixels() const;
};

// With the atom "avcC", and any further extensions.
Ref<ZDFormatDescriptionRef> MakeH264Format(std::span<const uint8_t> avcC, int width, int height,
                                           std::initializer_list<KeyAndValue> extensions = {});

Ref<ZDSampleBufferRef> MakeSampleOf(ZDFormatDescriptionRef format, std::span<const uint8_t> bytes);

class DecodingSession {
 public:
  // A pixel format of 0 leaves the choice to the decoder.
  explicit DecodingSession(Ref<ZDFormatDescriptionRef> format, uint32_t pixelFormat = 0);

  KXDecompressionSessionRef Get() const { return session_; }
  ZDFormatDescriptionRef Format() const { return format_; }

  KXStatus Set(BQStringRef key, const Boxed& value);

  // Null when that fails.
  Ref<BQTypeRef> Copy(BQStringRef key);

  // Without a callback the status is that of the call.
  DecodedFrame Decode(ZDSampleBufferRef sample);
  DecodedFrame Decode(std::span<const uint8_t> bytes) { return Decode(MakeSampleOf(format_, bytes)); }

 private:
  Ref<ZDFormatDescriptionRef> format_;
  Ref<KXDecompressionSessionRef> session_;
};

}  // namespace kestrix::test
