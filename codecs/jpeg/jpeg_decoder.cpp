/*
 * Decodes each sample as one whole JPEG image into a pixel buffer, and thins out frames when a
 * reduced delivery share is set. A session start fixes the dimensions and the buffer attributes,
 * and decoding relies on both. For each frame a credit counter decides whether to decode; then an
 * image is created, its format picks the row writer, and the decoding core fills the locked
 * planes. The decoder state lives on between frames, so a frame can depend on tables left by
 * earlier ones.
 */
#include "codecs/jpeg/jpeg_decoder.h"

#include <kestrix/codecs.h>

#include <utility>

#include "codecs/jpeg/image_decoder.h"
#include "codecs/plugin.h"

namespace kestrix {
namespace {

using jpeg::OutputFormat;

// How the rows of MCUs are written to a buffer of the pixel format, or none for a format without a writer.
std::optional<OutputFormat> JPEGCore_SelectRowWriter(uint32_t pixelFormat) {
  // Keep this list in step with the formats in JPEGVideoDecoder_CreatePixelBufferAttributes: a
  // format offered there but absent here makes every decode into such a buffer fail as
  // unsupported.
  constexpr std::pair<uint32_t, OutputFormat> kFormats[] = {{kWXPixelFormat_ARGB, OutputFormat::kArgb},
                                                            {kWXPixelFormat_2vuy, OutputFormat::k2vuy},
                                                            {kWXPixelFormat_BGRA, OutputFormat::kBgra},
                                                            {kWXPixelFormat_y420, OutputFormat::kY420},
                                                            {kWXPixelFormat_420v, OutputFormat::k420v}};
  for (const auto& [code, format] : kFormats)
    if (code == pixelFormat) return format;
  return std::nullopt;
}

BQDictionaryRef JPEGVideoDecoder_BuildSupportedPropertyDictionary() {
  return MakePropertyTable({
      {kKXDecompressionPropertyKey_ReducedFrameDelivery, kKXPropertyType_Number, kKXPropertyReadWriteStatus_ReadWrite,
       nullptr, 0, 1},
      {kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers},
      {kKXDecompressionPropertyKey_ContentHasInterframeDependencies, kKXPropertyType_Boolean,
       kKXPropertyReadWriteStatus_ReadOnly},
  });
}

// The planes of the locked buffer, where the row writers store.
void JPEGCore_SetUpOutputPlanes(const LockedPixels& pixels, jpeg::Output& output) {
  // The pointers belong to the locked buffer, so `pixels` has to outlive each use of `output`.
  for (int i = 0; i < std::ssize(output.planes); ++i)
    output.planes[i] = {pixels.Plane(i).data, pixels.Plane(i).bytesPerRow};
}

// A tier delivers that share of the frames.
Ref<BQDictionaryRef> JPEGVideoDecoder_CreateTierDictionary(double share) {
  return MakeDictionary({{kKXDecompressionPropertyKey_ReducedFrameDelivery, share}});
}

Ref<BQArrayRef> JPEGVideoDecoder_InitQualityOfServiceTiers() {
  const Ref<BQMutableArrayRef> tiers = MakeArray();
  // From every frame down to one in ten. Each tier is a dictionary whose share can be set as the
  // ReducedFrameDelivery property.
  for (const double share : {1.0, 0.5, 1.0 / 3, 0.2, 0.1}) Append(tiers, JPEGVideoDecoder_CreateTierDictionary(share));
  return tiers;
}

// One decoder instance: the core's state, the session's dimensions and the bookkeeping for dropped
// frames. Property setting and frame decoding meet in `reducedFrameDelivery_`, which takes effect
// from the next frame.
class JPEGVideoDecoder {
 public:
  static constexpr char kClassName[] = "JPEGVideoDecoder";
  static constexpr uint32_t kDecoderRecordVersion = 2;  // Its version-2 slots stay empty.

  explicit JPEGVideoDecoder(uint32_t codecType) : state_{.allowsProgressive = codecType == kKXCodecType_JPEG} {}

  static BQDictionaryRef SupportedProperties() {
    // Built on the first call and shared by all instances, which is possible because the table
    // does not depend on the codec type or the session.
    static const BQDictionaryRef table = JPEGVideoDecoder_BuildSupportedPropertyDictionary();
    return table;
  }

  KXStatus JPEGVideoDecoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut) const {
    if (BQEqual(key, kKXDecompressionPropertyKey_ReducedFrameDelivery)) return HandOut(reducedFrameDelivery_, valueOut);
    if (BQEqual(key, kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers))
      return HandOut(JPEGVideoDecoder_InitQualityOfServiceTiers(), valueOut);
    // Always false, as each sample is a complete image and needs no other frame's pixels.
    if (BQEqual(key, kKXDecompressionPropertyKey_ContentHasInterframeDependencies)) return HandOut(false, valueOut);
    return KXErrorPropertyNotSupported;
  }

  KXStatus JPEGVideoDecoder_SetProperty(BQStringRef key, BQTypeRef value) {
    if (BQEqual(key, kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers)) return KXErrorPropertyReadOnly;
    if (!BQEqual(key, kKXDecompressionPropertyKey_ReducedFrameDelivery)) return KXErrorPropertyNotSupported;
    // A value that is not a number becomes -1 and so fails the range check below.
    const double share = ToNumber<double>(value).value_or(-1);
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. A
    // share above 1 would let the credit grow without bound.
    if (!(share >= 0 && share <= 1)) return KXErrorParameter;
    reducedFrameDelivery_ = share;
    return KXSuccess;
  }

  KXStatus JPEGVideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    size_ = ZDVideoFormatDescriptionGetDimensions(format);
    // The frame header of a JPEG image stores each dimension in 16 bits, so larger sizes cannot
    // occur, and an empty image has nothing to decode.
    if (std::min(size_.width, size_.height) < 1 || std::max(size_.width, size_.height) > UINT16_MAX)
      return KXErrorParameter;
    // The attributes are computed from `size_`, so it has to be set and checked first.
    KXDecoderSessionSetPixelBufferAttributes(session, JPEGVideoDecoder_CreatePixelBufferAttributes());
    return KXSuccess;
  }

  KXStatus JPEGVideoDecoder_DecodeFrame(DecodeCall& call) {
    // A dropped frame counts as success: the flag tells the caller, and no image is created for
    // it.
    if (!JPEGVideoDecoder_ShouldDecodeFrame(call.sample)) {
      call.infoFlags |= KXDecodeInfoFrameDropped;
      return KXSuccess;
    }
    // A failure here returns before the begin trace, so begin and end traces stay paired.
    KX_RETURN_IF_FAILED(call.CreateImage());
    KXDecoderSessionTrace(call.session, call.token, 0, kTraceBegin);
    // The status is held back until the end trace is out, so that failed decodes are traced as
    // well.
    const KXStatus status = JPEGVideoDecoder_DecodeSample(SampleBytes(call.sample), call.image);
    KXDecoderSessionTrace(call.session, call.token, 0, kTraceEnd);
    return status;
  }

  // Nothing is held back, so there is nothing to let go.
  void Invalidate() {}

  static constexpr auto kSupportedProperties = &JPEGVideoDecoder::SupportedProperties;
  static constexpr auto kCopyProperty = &JPEGVideoDecoder::JPEGVideoDecoder_CopyProperty;
  static constexpr auto kSetProperty = &JPEGVideoDecoder::JPEGVideoDecoder_SetProperty;
  static constexpr auto kStartSession = &JPEGVideoDecoder::JPEGVideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &JPEGVideoDecoder::JPEGVideoDecoder_DecodeFrame;
  static constexpr auto kInvalidate = &JPEGVideoDecoder::Invalidate;

 private:
  static constexpr int kTraceBegin = 1, kTraceEnd = 2;

  // Every format that has a row writer, padded to whole macroblocks.
  Ref<BQMutableDictionaryRef> JPEGVideoDecoder_CreatePixelBufferAttributes() const {
    return MakePixelBufferAttributes(
        {kWXPixelFormat_ARGB, kWXPixelFormat_2vuy, kWXPixelFormat_BGRA, kWXPixelFormat_y420, kWXPixelFormat_420v},
        size_, PaddingToMacroblock(size_.width), PaddingToMacroblock(size_.height));
  }

  bool JPEGVideoDecoder_ShouldDecodeFrame(ZDSampleBufferRef sample) {
    // Such samples leave before the credit is touched, so they do not use up the share of the
    // frames that are shown.
    if (IsTrue(Get(SampleAttachments(sample), kZDSampleAttachmentKey_DoNotDisplay))) return false;
    // Each frame earns the share and a decoded one costs 1. With a share of 0.5 the credit goes
    // 0.5 (drop), 1.0 (decode, back to 0), 0.5 (drop), and so on. A share of 1 decodes every
    // frame, and 0 none.
    frameDeliveryCredit_ += reducedFrameDelivery_;
    if (frameDeliveryCredit_ < 1) return false;
    frameDeliveryCredit_ -= 1;
    return true;
  }

  KXStatus JPEGVideoDecoder_DecodeSample(std::span<const uint8_t> bytes, WXPixelBufferRef image) {
    // The buffer's actual format decides, not the attributes asked for, and an unsuitable one is
    // refused before locking.
    const std::optional<OutputFormat> format = JPEGCore_SelectRowWriter(WXPixelBufferGetPixelFormatType(image));
    if (!format) return KXErrorVideoDecoderUnsupportedDataFormat;
    // Has to stay in scope until JPEGCore_DecodeImage returns, since `output` points into its
    // planes.
    const LockedPixels pixels(image);
    jpeg::Output output{*format, size_.width, size_.height};
    JPEGCore_SetUpOutputPlanes(pixels, output);

    // Rows are written as they are decoded, so after bad data the image may be partly filled.
    const jpeg::Result result = JPEGCore_DecodeImage(state_, bytes, output);
    // Component counts other than 1 and 3 are reported as an unsupported format; every other
    // failure counts as bad data.
    if (result == jpeg::Result::kUnsupportedColorModel) return KXErrorVideoDecoderUnsupportedDataFormat;
    return result == jpeg::Result::kDone ? KXSuccess : KXErrorVideoDecoderBadData;
  }

  jpeg::JPEGDecoderState state_;
  // Zero until the session starts.
  ZDVideoDimensions size_{};
  // Between 0 and 1.
  double reducedFrameDelivery_ = 1;
  // At least 0 and below 1 between frames, because the share is at most 1 and a decoded frame
  // takes 1 off.
  double frameDeliveryCredit_ = 0;
};

}  // namespace

KXStatus JPEGVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut) {
  return DecoderPlugin<JPEGVideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}

}  // namespace kestrix
