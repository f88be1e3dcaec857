/*
 * Runs the orcane library's H.264 encoder behind a kestrix encoder session. Starting a session
 * only stores its parameters; the library's encoder is made from the first picture, whose range
 * and chroma location go into the stream's description. Each picture gets a number and an entry in
 * pending_, because its output may come out of a later call, and that number leads back to the
 * client's token and times. Every call of the library is followed by
 * H264VideoEncoder_EmitEncodedFrame, which sends out whatever picture the call has ended. The
 * client's callback runs inside it, so callers check invalidated_ again before they touch the
 * session.
 */
#include "codecs/h264/encoder.h"

#include <kestrix/codecs.h>
#include <kestrix/compression_keys.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "codecs/h264/encoder_format.h"
#include "codecs/h264/encoder_presets.h"
#include "codecs/plugin.h"
#include "orcane/api/settings.h"
#include "orcane/common/slice_header.h"

namespace kestrix::h264 {
namespace {

using namespace orcane;

constexpr int32_t kLibraryTimeScale = 100000;

// The library keeps the low 32 bits of a time.
uint32_t LibraryTime(ZDTime time) {
  // At 100000 ticks a second, 1/30 s becomes 3333, and the 32 bits wrap after 2^32 / 100000 s, or
  // nearly twelve hours. A time that is not numeric counts as 0.
  const ZDTime scaled = ZDTimeConvertScale(time, kLibraryTimeScale, kZDTimeRounding_HalfAwayFromZero);
  return ZDTimeIsNumeric(scaled) ? static_cast<uint32_t>(scaled.value) : 0;
}

// The picture points into the locked planes and copies no pixels, so `pixels` must stay alive for
// as long as the result is read.
OrcInputPicture H264VideoEncoder_WrapSourcePixelBuffer(const EncodeCall& call, const LockedPixels& pixels,
                                                       uint32_t frameNumber) {
  const PixelPlane luma = pixels.Plane(0), chroma = pixels.Plane(1);
  OrcInputPicture input;
  // The code is passed on unchanged, which relies on OrcPixelFormat using the platform's values.
  input.pixelFormat = static_cast<OrcPixelFormat>(WXPixelBufferGetPixelFormatType(call.image));
  input.width = luma.width;
  input.height = luma.height;
  input.luma = {luma.data, luma.bytesPerRow};
  input.chroma = {chroma.data, chroma.bytesPerRow};
  // A missing or negative duration becomes 0, which UpdateRequest reads as no duration.
  input.duration = call.duration.value > 0 ? LibraryTime(call.duration) : 0;
  input.presentationTime = LibraryTime(call.presentationTimeStamp);
  input.timeScale = kLibraryTimeScale;
  input.frameNumber = frameNumber;
  return input;
}

OrcFirstMbList FirstMbListOf(BQTypeRef data) {
  const std::span<const uint8_t> bytes = BytesOf(data);
  OrcFirstMbList list;
  // Reads 16-bit numbers in the machine's byte order. An odd last byte is ignored, so five bytes
  // give two entries, and entries beyond the capacity are left out.
  list.count = static_cast<uint32_t>(std::min<size_t>(bytes.size() / sizeof(uint16_t), OrcFirstMbList::kCapacity));
  if (list.count > 0) std::memcpy(list.firstMbs.data(), bytes.data(), list.count * sizeof(uint16_t));
  return list;
}

OrcSliceOptions ConferenceOptionsOf(BQDictionaryRef frame) {
  constexpr int32_t kDefaultFrameSizeLimit = 2;
  const auto limit = GetNumber<int32_t>(frame, kKXEncodeFrameOptionKey_LimitFrameSize);
  return {.received = FirstMbListOf(Get(frame, kKXEncodeFrameOptionKey_FirstMbInRecvSlices)),
          .skipped = FirstMbListOf(Get(frame, kKXEncodeFrameOptionKey_FirstMbInSkipSlices)),
          .duplicated = FirstMbListOf(Get(frame, kKXEncodeFrameOptionKey_FirstMbInDuplicateSlices)),
          .frameSizeLimit = static_cast<uint16_t>(limit.value_or(kDefaultFrameSizeLimit))};
}

void AttachDependencies(ZDSampleBufferRef sample, const OrcEncOutputRecord& record) {
  const BQMutableDictionaryRef attachments = MutableSampleAttachments(sample);
  // The sync attachments are set only where they depart from a plain sync sample; a partial sync
  // sample carries both NotSync and PartialSync.
  if (!record.isSync) Set(attachments, kZDSampleAttachmentKey_NotSync, true);
  if (!record.isSync && record.isPartialSync) Set(attachments, kZDSampleAttachmentKey_PartialSync, true);
  if (!record.isReference) Set(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers, false);
  Set(attachments, kZDSampleAttachmentKey_DependsOnOthers, SliceTypeOf(record.sliceType) != kSliceI);
  Set(attachments, kZDSampleAttachmentKey_EarlierDisplayTimesAllowed, record.earlierDisplayTimes);
}

// What is remembered of a picture until its sample leaves.
struct H264EncoderFrameInfo {
  KXFrameToken token;
  ZDTime presentationTimeStamp;
  ZDTime duration;
  KXEncodeInfoFlags infoFlags;
};

// H264VideoEncoder_StartSession must come before the first frame, which needs the session and the
// size. A set encoder_ is the sign that configuration has succeeded. Apart from the properties,
// which have their own mutex, no member is guarded here.
class H264VideoEncoder {
 public:
  static constexpr char kClassName[] = "H264VideoEncoder";

  static BQDictionaryRef SupportedProperties() { return SupportedEncoderProperties(); }

  // Once the encoder is configured, a change of bit rate, temporal compression or usage is seen by
  // UpdateRequest at the next frame. Properties that only the presets or the format description
  // read have no further effect by then.
  KXStatus H264VideoEncoder_SetProperty(BQStringRef key, BQTypeRef value) {
    const std::lock_guard lock(propertiesMutex_);
    return SetEncoderProperty(properties_, key, value);
  }

  KXStatus H264VideoEncoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut) {
    // Works on a copy, so the mutex is free again before the value is handed out.
    return CopyEncoderProperty(CurrentProperties(), key, valueOut);
  }

  KXStatus H264VideoEncoder_StartSession(KXEncoderSessionRef session, ZDVideoDimensions size,
                                         BQAllocatorRef dataAllocator) {
    session_ = session;
    size_ = size;
    dataAllocator_ = Retain(dataAllocator);
    formatDescription_ = nullptr;
    return GuardedOr(OrcErrNoMemory, [&] {
      return KXEncoderSessionSetPixelBufferAttributes(session,
                                                      H264VideoEncoder_CreateSourcePixelBufferAttributes(size));
    });
  }

  // The formats that the encoder reads, padded to whole macroblocks.
  static Ref<BQMutableDictionaryRef> H264VideoEncoder_CreateSourcePixelBufferAttributes(ZDVideoDimensions size) {
    // The second plane that H264VideoEncoder_WrapSourcePixelBuffer asks for carries chroma in the
    // two 420 formats.
    const auto attributes =
        MakePixelBufferAttributes({kWXPixelFormat_420v, kWXPixelFormat_420f, kWXPixelFormat_2vuy}, size);
    // H.264 codes blocks of 16 by 16 pixels, so a height of 1080 needs 8 more rows to reach 1088.
    Set(attributes, kWXPixelBufferExtendedPixelsRightKey, PaddingToMacroblock(size.width));
    Set(attributes, kWXPixelBufferExtendedPixelsBottomKey, PaddingToMacroblock(size.height));
    return attributes;
  }

  KXStatus H264VideoEncoder_EncodeFrame(const EncodeCall& call);
  KXStatus H264VideoEncoder_CompleteFrames(ZDTime until);

  // May run from the client's callback inside H264VideoEncoder_EmitEncodedFrame. Pictures still in
  // pending_ are forgotten without being emitted, and the flag is never cleared, so later frames
  // are refused.
  void H264VideoEncoder_Invalidate() {
    invalidated_ = true;
    encoder_.reset();
    session_ = nullptr;
    dataAllocator_ = nullptr;
    formatDescription_ = nullptr;
    pending_.clear();
  }

  static constexpr auto kSupportedProperties = &H264VideoEncoder::SupportedProperties;
  static constexpr auto kSetProperty = &H264VideoEncoder::H264VideoEncoder_SetProperty;
  static constexpr auto kCopyProperty = &H264VideoEncoder::H264VideoEncoder_CopyProperty;
  static constexpr auto kStartSession = &H264VideoEncoder::H264VideoEncoder_StartSession;
  static constexpr auto kEncodeFrame = &H264VideoEncoder::H264VideoEncoder_EncodeFrame;
  static constexpr auto kCompleteFrames = &H264VideoEncoder::H264VideoEncoder_CompleteFrames;
  static constexpr auto kInvalidate = &H264VideoEncoder::H264VideoEncoder_Invalidate;

 private:
  EncoderProperties CurrentProperties() {
    const std::lock_guard lock(propertiesMutex_);
    return properties_;
  }

  KXStatus H264VideoEncoder_ConfigureEncoder(WXImageBufferRef firstPicture);
  void UpdateRequest(const EncodeCall& call, const OrcInputPicture& input);
  KXStatus H264VideoEncoder_EmitEncodedFrame(KXStatus status, const OrcEncodeResult& result);
  KXStatus MakeCodedSample(const OrcEncodeResult& result, const ZDSampleTiming& timing, Ref<ZDSampleBufferRef>& sample);

  // The client may set properties while a frame is encoded on the session's queue.
  std::mutex propertiesMutex_;
  EncoderProperties properties_;

  KXEncoderSessionRef session_ = nullptr;
  ZDVideoDimensions size_{};
  Ref<BQAllocatorRef> dataAllocator_;
  bool invalidated_ = false;

  // From the first frame on.
  OrcEncoderHandle encoder_;
  Ref<ZDFormatDescriptionRef> formatDescription_;
  bool fullRange_ = false;
  // Lives across frames: ApplyPreset puts the first rates in, and UpdateRequest rewrites the rest
  // for each picture. A bit rate stays until the client gives another above zero.
  OrcEncodeFrameRequest request_;
  // Advances only when the library takes a picture, so the number of a refused or dropped one is
  // used again.
  uint32_t nextFrameNumber_ = 0;
  std::map<uint32_t, H264EncoderFrameInfo> pending_;  // By frame number; each has a time in the session's queue.
};

// Keeps nothing after a failure, so that the next frame tries again.
KXStatus H264VideoEncoder::H264VideoEncoder_ConfigureEncoder(WXImageBufferRef firstPicture) {
  // The library's settings hold each side in an int16_t, so 32767 is the largest that the casts
  // below can carry.
  if (std::min(size_.width, size_.height) <= 0 || std::max(size_.width, size_.height) > INT16_MAX) {
    return KXErrorParameter;
  }
  std::unique_lock lock(propertiesMutex_);
  // Written back to the shared properties, so that UpdateRequest later compares with the usage
  // that is really in effect.
  properties_.usage = SupportedUsage(properties_.usage);
  const EncoderProperties properties = properties_;
  // The slow part works on the copy, and a client that sets a property need not wait for it.
  lock.unlock();

  OrcEncoderSettings settings;
  OrcApiSettingsInit(&settings);
  OrcApiRateSettingsInit(&request_);
  // The size has to be in place before ApplyPreset, which picks its options by the picture's area.
  settings.width = static_cast<int16_t>(size_.width);
  settings.height = static_cast<int16_t>(size_.height);
  KX_RETURN_IF_FAILED(DescribeVideo(properties, firstPicture, settings));
  KX_RETURN_IF_FAILED(ApplyPreset(properties, settings, request_));

  OrcEncoderHandle encoder;
  Ref<BQDictionaryRef> extensions;
  KX_RETURN_IF_FAILED(OrcApiEncoderCreate(static_cast<uint32_t>(properties.sourceFrameCount), settings, encoder));
  KX_RETURN_IF_FAILED(H264VideoEncoder_CreateFormatDescription(*encoder, settings, properties.usage, extensions));
  KX_RETURN_IF_FAILED(KXEncoderSessionCreateVideoFormatDescription(session_, kKXCodecType_H264, size_.width,
                                                                   size_.height, extensions, formatDescription_.Out()));
  // Set only after the last step that can fail. H264VideoEncoder_EncodeFrame finds it null after
  // any earlier return and configures again.
  encoder_ = std::move(encoder);
  fullRange_ = settings.videoFullRange;
  return KXSuccess;
}

void H264VideoEncoder::UpdateRequest(const EncodeCall& call, const OrcInputPicture& input) {
  const EncoderProperties properties = CurrentProperties();
  request_.forceKeyFrame =
      !properties.allowTemporalCompression || IsTrue(Get(call.frameProperties, kKXEncodeFrameOptionKey_ForceKeyFrame));
  // A forced key frame ignores the client's slice lists. The empty options also clear what the
  // previous frame left in the request.
  const bool heedsFarEnd = properties.usage == Usage::kConference && !request_.forceKeyFrame;
  request_.slices = heedsFarEnd ? ConferenceOptionsOf(call.frameProperties) : OrcSliceOptions{};
  request_.eventFlags = 0;
  if (properties.bitRate > 0) request_.bitRate = static_cast<uint32_t>(properties.bitRate);

  // The library takes the rate from the picture's times wherever they can give one.
  const bool timesGiveNoRate = input.duration == 0 && input.frameNumber == 0;
  // With an expected rate of 30 and no durations, picture 0 is sent with 30 and picture 1 with 0,
  // since by then there are two times to compare.
  request_.frameRate = timesGiveNoRate ? static_cast<float>(properties.expectedFrameRate) : 0.0f;
}

KXStatus H264VideoEncoder::H264VideoEncoder_EncodeFrame(const EncodeCall& call) {
  if (invalidated_) return KXErrorInvalidSession;
  const LockedPixels pixels(call.image, kWXPixelBufferLock_ReadOnly);
  KX_RETURN_IF_FAILED(pixels.Status());
  if (!encoder_) KX_RETURN_IF_FAILED(H264VideoEncoder_ConfigureEncoder(call.image));

  const uint32_t frameNumber = nextFrameNumber_;
  const OrcInputPicture input = H264VideoEncoder_WrapSourcePixelBuffer(call, pixels, frameNumber);
  // The stream has one range, which its first picture has fixed.
  if ((input.pixelFormat == OrcPixelFormat::k420f) != fullRange_) return KXErrorVideoEncoderUnsupportedFormat;
  UpdateRequest(call, input);
  // Has to exist before the emit step below, because the library may hand back this very picture
  // from this call.
  pending_[frameNumber] = {call.token, call.presentationTimeStamp, call.duration, call.infoFlags};

  OrcEncodeResult result;
  const KXStatus status = OrcApiEncodeFrame(*encoder_, &request_, &input, kEncodedNalFormat, result);
  const bool taken = result.accepted && !result.dropped;
  if (taken) {
    ++nextFrameNumber_;
    // Queued before the emit step, which takes a decode time out of the same session.
    KXEncoderSessionEnqueuePresentationTimeStamp(session_, call.presentationTimeStamp);
  } else {
    pending_.erase(frameNumber);
  }

  // Needed even when this picture was refused or dropped, as the same call may have ended an
  // earlier one.
  const KXStatus outcome = H264VideoEncoder_EmitEncodedFrame(status, result);
  if (invalidated_) return KXErrorInvalidSession;
  // A dropped picture still has to end for the client: its token goes out with success, the
  // dropped flag and no sample.
  if (result.dropped) {
    return KXEncoderSessionEmitEncodedFrame(session_, call.token, KXSuccess, KXEncodeInfoFrameDropped, nullptr);
  }
  if (!taken) return status;
  // While this picture is still on its way, a failure was that of another and has gone out under its token.
  return pending_.contains(frameNumber) ? KXSuccess : outcome;
}

// Drains every picture whatever time is asked for. Calls without a request or a picture make the
// library give up what it holds.
KXStatus H264VideoEncoder::H264VideoEncoder_CompleteFrames(ZDTime /*until*/) {
  if (invalidated_) return KXErrorInvalidSession;
  KXStatus firstFailure = KXSuccess;
  for (bool more = encoder_ != nullptr; more && !invalidated_;) {
    OrcEncodeResult result;
    const KXStatus status = OrcApiEncodeFrame(*encoder_, nullptr, nullptr, kEncodedNalFormat, result);
    const KXStatus outcome = H264VideoEncoder_EmitEncodedFrame(status, result);
    // The first failure is the one reported, but draining goes on so that the other pictures still
    // reach the client.
    if (firstFailure == KXSuccess) firstFailure = outcome;
    // After a failure the loop continues only if a picture was lost, since each loss shortens the
    // work. A failure that ends no picture would otherwise repeat forever.
    more = result.morePending && (status == KXSuccess || result.lost);
  }
  return firstFailure;
}

// Ends the picture that a call of the library has finished or lost, if any, under its own token. The client's callback
// runs in here, and may invalidate the encoder.
KXStatus H264VideoEncoder::H264VideoEncoder_EmitEncodedFrame(KXStatus status, const OrcEncodeResult& result) {
  const bool finished = status == KXSuccess && result.record && OrcApiLookaheadCount(*encoder_) == 0;
  if (!finished && !result.lost) return status;
  // Extracting moves the entry out of the map, so `info` survives a callback that invalidates the
  // encoder and clears pending_. A number that is not there gives an empty node.
  const auto entry = pending_.extract(finished ? result.record->frameNumber : result.lostFrameNumber);
  if (!entry) return status;

  const H264EncoderFrameInfo& info = entry.mapped();
  ZDSampleTiming timing = {info.duration, info.presentationTimeStamp, kZDTimeInvalid};
  // Done for a lost picture too, because its time was queued as well and would otherwise go to the
  // next one.
  if (KXEncoderSessionDequeueDecodeTimeStamp(session_, &timing.decodeTimeStamp) != KXSuccess) {
    timing.decodeTimeStamp = kZDTimeInvalid;
  }
  Ref<ZDSampleBufferRef> sample;
  // A lost picture goes out without a sample. If making the sample fails, that failure is what the
  // client receives under the token.
  if (finished) status = MakeCodedSample(result, timing, sample);
  const KXStatus emitted = KXEncoderSessionEmitEncodedFrame(session_, info.token, status, info.infoFlags, sample);
  return status != KXSuccess ? status : emitted;
}

KXStatus H264VideoEncoder::MakeCodedSample(const OrcEncodeResult& result, const ZDSampleTiming& timing,
                                           Ref<ZDSampleBufferRef>& sample) {
  return Guarded([&] {
    // The coded bytes are copied into the sample, and `sample` is assigned last, so a failure on
    // the way leaves it empty.
    Ref<ZDSampleBufferRef> made = MakeSample(formatDescription_, result.data.size(), timing, dataAllocator_);
    std::ranges::copy(result.data, SampleBytes(made).begin());
    AttachDependencies(made, *result.record);
    sample = std::move(made);
    return KXSuccess;
  });
}

}  // namespace
}  // namespace kestrix::h264

namespace kestrix {

KXStatus H264VideoEncoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoEncoderRef* encoderOut) {
  return EncoderPlugin<h264::H264VideoEncoder>::CreateInstance(codecType, allocator, encoderOut);
}

}  // namespace kestrix
