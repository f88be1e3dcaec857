/*
 * Decodes H.264 samples straight into the session's pixel buffers. Starting a session stores the
 * description and announces buffer attributes; the decoder itself is opened by the first frame,
 * and a frame with a different description hands its parameter sets to the open one. The selector
 * then drops the frame or lets it through to be decoded into a locked image, which is handed back
 * only if a picture was written. The announced attributes depend on format_, geometry_ and
 * fullRange_, so opening a decoder stores these before it announces them.
 */
#include "codecs/h264/decoder.h"

#include <algorithm>

#include "platform/brasq/preferences.h"

namespace kestrix::h264 {
namespace {

constexpr int64_t kLargestAreaForThreeThreads = 1920 * 1088;

// The description has the last word; without it the stream speaks.
bool IsFullRange(ZDFormatDescriptionRef format, const AvcConfiguration& configuration) {
  return ToBoolean(ZDFormatDescriptionGetExtension(format, kZDFormatDescriptionExtension_FullRangeVideo))
      .value_or(configuration.geometry.video_full_range_flag);
}

// rows includes the extension below the visible picture: a height of 1080 with 8 extra rows gives
// 1088, so the coded rows fit. height stays 1080.
orcane::OrcOutputBuffer Describe(WXPixelBufferRef image, const LockedPixels& pixels) {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  WXPixelBufferGetExtendedPixels(image, &left, &right, &top, &bottom);
  const PixelPlane first = pixels.Plane(0);
  const PixelPlane second = pixels.Plane(1);
  return {.layout = WXPixelBufferIsPlanar(image) ? orcane::kBiplanarLayout : orcane::kPackedLayout,
          .plane0 = {first.data, first.bytesPerRow},
          .plane1 = {second.data, second.bytesPerRow},
          .rows = first.height + bottom,
          .width = first.width,
          .height = first.height};
}

}  // namespace

Ref<BQMutableDictionaryRef> H264VideoDecoder_CreatePixelBufferAttributes(ZDVideoDimensions size,
                                                                         const orcane::OrcPicGeometry& geometry,
                                                                         bool fullRange) {
  const uint32_t biplanar = fullRange ? kWXPixelFormat_420f : kWXPixelFormat_420v;
  const uint32_t preferred = geometry.auxiliaryPicture ? kWXPixelFormat_a2vy : biplanar;
  // A coded height of 1088 with 1080 visible rows gives 8. A visible size of 0 gives no extension.
  const auto excess = [](int32_t coded, int32_t visible) { return visible > 0 ? coded - visible : 0; };
  return MakePixelBufferAttributes({preferred, kWXPixelFormat_2vuy}, size, excess(geometry.codedWidth, size.width),
                                   excess(geometry.codedHeight, size.height));
}

KXStatus H264VideoDecoder::H264VideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
  session_ = session;
  format_ = Retain(format);
  // Without an open decoder, the next frame opens one from the new description.
  decoder_.reset();

  // What is wrong with the configuration is reported by the first frame.
  AvcConfiguration configuration;
  H264VideoDecoder_CopyParameterSetsFromFormatDescription(format, configuration);
  fullRange_ = IsFullRange(format, configuration);
  H264VideoDecoder_UpdatePixelBufferAttributes();
  return KXSuccess;
}

KXStatus H264VideoDecoder::H264VideoDecoder_DecodeFrame(DecodeCall& call) {
  // The session lets a sample with another description through only when H264VideoDecoder_CanAcceptFormatDescription
  // agrees.
  ZDFormatDescriptionRef format = ZDSampleBufferGetFormatDescription(call.sample);
  if (!format) format = format_;
  // This comes before the selection, so parameter sets that arrive with a dropped frame are still
  // adopted. While no decoder is open, each frame tries again.
  if (!decoder_ || !BQEqual(format, format_)) KX_RETURN_IF_FAILED(H264VideoDecoder_OpenDecoder(format));

  if (selector_.H264VideoDecoder_ShouldDecodeFrame(SampleAttachments(call.sample)))
    return H264VideoDecoder_DecodeSample(call);
  call.infoFlags = KXDecodeInfoFrameDropped;
  return KXSuccess;
}

bool H264VideoDecoder::H264VideoDecoder_CanAcceptFormatDescription(ZDFormatDescriptionRef format) {
  if (!format_) return false;
  AvcConfiguration configuration;
  if (const KXStatus status = H264VideoDecoder_CopyParameterSetsFromFormatDescription(format, configuration);
      status != KXSuccess) {
    RukSignalErrorAt(status);
    return false;
  }
  // The range must stay the same because it decides between 420f and 420v buffers.
  return IsFullRange(format, configuration) == fullRange_ &&
         orcane::OrcApiDecoderParamSetsMatch(decoder_.get(), configuration.sets);
}

// Opens the decoder, or hands the open one the sets of a new description.
KXStatus H264VideoDecoder::H264VideoDecoder_OpenDecoder(ZDFormatDescriptionRef format) {
  AvcConfiguration configuration;
  KX_RETURN_IF_FAILED(H264VideoDecoder_CopyParameterSetsFromFormatDescription(format, configuration));
  if (decoder_) {
    KX_RETURN_IF_FAILED(orcane::OrcApiDecoderAdoptParamSets(*decoder_, configuration.sets));
  } else {
    geometry_ = configuration.geometry;
    // The choice reads the coded size, so geometry_ must be set first. The count matters only on
    // creation; a later change does not reach an open decoder.
    if (threadCount_ == 0) threadCount_ = H264VideoDecoder_GetThreadCount();
    orcane::OrcDecoderOptions options{.threads = threadCount_};
    orcane::OrcApiDecodeOptSet(options.flags, orcane::kOrcDecodeOptKeepIntraSlices);
    orcane::OrcApiDecodeOptSet(options.flags, orcane::kOrcDecodeOptKeepSkipSlices);
    KX_RETURN_IF_FAILED(orcane::OrcApiDecoderCreate(decoder_, configuration.sets, options));
  }
  // format_ takes over the new description only after success, so a refused one still differs from
  // it on the next frame.
  format_ = Retain(format);
  nalFormat_ = configuration.nalFormat;
  fullRange_ = IsFullRange(format, configuration);
  H264VideoDecoder_UpdatePixelBufferAttributes();
  return KXSuccess;
}

KXStatus H264VideoDecoder::H264VideoDecoder_UpdatePixelBufferAttributes() {
  const ZDVideoDimensions size = ZDVideoFormatDescriptionGetDimensions(format_);
  return Guarded([&] {
    return KXDecoderSessionSetPixelBufferAttributes(
        session_, H264VideoDecoder_CreatePixelBufferAttributes(size, geometry_, fullRange_));
  });
}

KXStatus H264VideoDecoder::H264VideoDecoder_DecodeSample(DecodeCall& call) {
  if (geometry_.auxiliaryPicture) return KXErrorPropertyNotSupported;
  KX_RETURN_IF_FAILED(call.CreateImage());
  // The image leaves the call here and returns to it only when a picture was written, so no exit
  // in between emits an unfinished one.
  const Ref<WXImageBufferRef> image = std::move(call.image);
  const LockedPixels pixels(image);
  KX_RETURN_IF_FAILED(pixels.Status());
  const orcane::OrcOutputBuffer buffer = Describe(image, pixels);

  const bool reset =
      IsTrue(ZDSampleBufferGetAttachment(call.sample, kZDSampleBufferAttachmentKey_ResetDecoderBeforeDecoding));
  // The status is held back, because a concealed picture may still come out of a sample that
  // failed.
  const KXStatus decodeStatus = orcane::OrcApiDecodeSample(*decoder_, SampleBytes(call.sample),
                                                           {.format = nalFormat_, .reset = reset, .output = &buffer});
  orcane::OrcOutputInfo info;
  KX_RETURN_IF_FAILED(orcane::OrcApiDecodeAndOutput(*decoder_, buffer, info));
  // Without a picture, a sample that decoded well is reported as dropped, and a failed one by its
  // error.
  if (!info.pictureWritten) {
    if (decodeStatus == KXSuccess) call.infoFlags = KXDecodeInfoFrameDropped;
    return decodeStatus;
  }
  // A damaged picture has been concealed, and is better than none.
  if (decodeStatus != KXSuccess) RukSignalErrorAt(decodeStatus);

  // The lists describe the last written picture; a dropped frame leaves them alone.
  refreshedSlices_.Assign(orcane::OrcApiIntraSliceList(*decoder_));
  skipSlices_.Assign(orcane::OrcApiSkipSliceList(*decoder_));
  Attach(image, kWXImageBufferChromaSubsamplingKey, kWXImageBufferChromaSubsampling_420);
  Attach(image, kWXImageBufferFieldCountKey, int32_t{1});
  call.image = image;
  return KXSuccess;
}

int32_t H264VideoDecoder::H264VideoDecoder_GetThreadCount() const {
  // The limit is 2088960: 1920 by 1088 still takes three threads, while 2560 by 1440, with
  // 3686400, takes four. A preference overrides this.
  const bool large = int64_t{geometry_.codedWidth} * geometry_.codedHeight > kLargestAreaForThreeThreads;
  return BQPreferencesGetAppIntegerValue("ThreadCountH264SWDecoder").value_or(large ? 4 : 3);
}

void H264VideoDecoder::SliceList::Assign(std::span<const uint16_t> addresses) {
  // Ten addresses are cut to the first eight.
  count_ = std::min(addresses.size(), addresses_.size());
  std::copy_n(addresses.begin(), count_, addresses_.begin());
}

Ref<BQDataRef> H264VideoDecoder::SliceList::CopyData() const {
  // Three addresses give six bytes, in the machine's byte order.
  return MakeData({reinterpret_cast<const uint8_t*>(addresses_.data()), count_ * sizeof(uint16_t)});
}

}  // namespace kestrix::h264

namespace kestrix {

KXStatus H264VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut) {
  return DecoderPlugin<h264::H264VideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}

}  // namespace kestrix
