// The software H.264 decoder. Each sample is emitted before DecodeFrame returns, so frames come in decoding order.

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "codecs/h264/avc_configuration.h"
#include "codecs/h264/frame_selector.h"
#include "codecs/plugin.h"

namespace kestrix::h264 {

// What the decoder announces for frames of this visible size. The buffers are extended to the coded size, so that the
// library can write straight into them.
Ref<BQMutableDictionaryRef> H264VideoDecoder_CreatePixelBufferAttributes(ZDVideoDimensions size,
                                                                         const orcane::OrcPicGeometry& geometry,
                                                                         bool fullRange);

class H264VideoDecoder {
 public:
  static constexpr char kClassName[] = "H264VideoDecoder";

  KXStatus H264VideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format);
  KXStatus H264VideoDecoder_DecodeFrame(DecodeCall& call);
  bool H264VideoDecoder_CanAcceptFormatDescription(ZDFormatDescriptionRef format);

  static BQDictionaryRef SupportedProperties();
  KXStatus H264VideoDecoder_SetProperty(BQStringRef key, BQTypeRef value);
  KXStatus H264VideoDecoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut);

  static constexpr auto kStartSession = &H264VideoDecoder::H264VideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &H264VideoDecoder::H264VideoDecoder_DecodeFrame;
  static constexpr auto kCanAcceptFormatDescription = &H264VideoDecoder::H264VideoDecoder_CanAcceptFormatDescription;
  static constexpr auto kSupportedProperties = &H264VideoDecoder::SupportedProperties;
  static constexpr auto kSetProperty = &H264VideoDecoder::H264VideoDecoder_SetProperty;
  static constexpr auto kCopyProperty = &H264VideoDecoder::H264VideoDecoder_CopyProperty;

 private:
  // The first macroblocks of up to eight slices of the last picture.
  class SliceList {
   public:
    void Assign(std::span<const uint16_t> addresses);
    Ref<BQDataRef> CopyData() const;

   private:
    size_t count_ = 0;
    std::array<uint16_t, 8> addresses_{};
  };

  KXStatus H264VideoDecoder_OpenDecoder(ZDFormatDescriptionRef format);
  KXStatus H264VideoDecoder_UpdatePixelBufferAttributes();
  KXStatus H264VideoDecoder_DecodeSample(DecodeCall& call);
  int32_t H264VideoDecoder_GetThreadCount() const;

  KXDecoderSessionRef session_ = nullptr;
  Ref<ZDFormatDescriptionRef> format_;
  bool fullRange_ = false;

  // Set by the first frame.
  orcane::OrcDecoderPtr decoder_;
  orcane::OrcNalFormat nalFormat_ = orcane::OrcNalFormat::kLength4;
  orcane::OrcPicGeometry geometry_;

  FrameSelector selector_;
  int32_t threadCount_ = 0;  // 0 leaves the choice to the first frame
  SliceList refreshedSlices_;
  SliceList skipSlices_;

  // Kept for the client; they do not change what is decoded.
  int32_t decoderUsage_ = 0;
  int32_t postProcessMode_ = 0;
  bool deinterlaceFields_ = false;
  std::string negotiationDetails_;
};

}  // namespace kestrix::h264

namespace kestrix {

KXStatus H264VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut);

}  // namespace kestrix
