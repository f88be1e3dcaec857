/*
 * Connects the sessions' C callbacks to the collector. Each submission takes the next frame number
 * and sends it along as the reference constant, from which the callback recovers it. The session
 * object itself is the callback's context, so it must stay at its address while callbacks can
 * come.
 */
#include "tests/support/sessions.h"

namespace kestrix::test {

DecodeSession::DecodeSession(ZDFormatDescriptionRef streamFormat, BQDictionaryRef destinationAttributes,
                             BQDictionaryRef specification)
    : format(Retain(streamFormat)) {
  const KXDecompressionOutputCallbackRecord callback{
      [](void* self, void* refCon, KXStatus status, KXDecodeInfoFlags infoFlags, WXImageBufferRef image, ZDTime time,
         ZDTime duration) {
        // The image is retained because the output outlives the callback.
        static_cast<DecodeSession*>(self)->Collect({FrameOf(refCon), status, infoFlags, Retain(image), time, duration});
      },
      this};
  // A failure is stored, not thrown, so a test can expect it.
  creationStatus =
      KXDecompressionSessionCreate(nullptr, format, specification, destinationAttributes, &callback, session.Out());
}

KXStatus DecodeSession::Decode(ZDSampleBufferRef sample, KXDecodeFlags flags) {
  // The number is used up even if the call fails.
  return KXDecompressionSessionDecodeFrame(session, sample, flags, RefConOf(submitted_++), nullptr);
}

KXStatus DecodeSession::Decode(std::span<const uint8_t> bytes, KXDecodeFlags flags) {
  const Ref<ZDSampleBufferRef> sample = [&] {
    const ReliableAllocations reliable;
    // Reads the number without advancing it, so the sample's time matches the number that the
    // other overload assigns next.
    return MakeSampleOf(format, bytes, submitted_);
  }();
  return Decode(sample.Get(), flags);
}

bool DecodeSession::DecodesWithOneCallback(std::span<const uint8_t> bytes) {
  const KXStatus status = Decode(bytes);
  // Takes everything collected so far, so an output left from an earlier frame makes the result
  // false, as does a callback that comes after the call returned.
  const std::vector<DecodedOutput> outputs = TakeOutputs();
  return outputs.size() == 1 && outputs[0].status == status && (status != KXSuccess) == !outputs[0].image;
}

std::vector<DecodedOutput> DecodeSession::Finish() {
  KXDecompressionSessionWaitForAsynchronousFrames(session);
  return Outputs();
}

EncodeSession::EncodeSession(uint32_t codecType, ZDVideoDimensions size, BQDictionaryRef specification,
                             BQDictionaryRef sourceAttributes) {
  const auto callback = [](void* self, void* refCon, KXStatus status, KXEncodeInfoFlags infoFlags,
                           ZDSampleBufferRef sample) {
    static_cast<EncodeSession*>(self)->Collect({FrameOf(refCon), status, infoFlags, Retain(sample)});
  };
  creationStatus = KXCompressionSessionCreate(nullptr, size.width, size.height, codecType, specification,
                                              sourceAttributes, nullptr, callback, this, session.Out());
}

KXStatus EncodeSession::Encode(WXPixelBufferRef image, BQDictionaryRef frameProperties) {
  // Fixed once, as both the time and the reference constant need the same number.
  const int64_t frame = submitted_++;
  return KXCompressionSessionEncodeFrame(session, image, FrameTime(frame), FrameTime(1), frameProperties,
                                         RefConOf(frame), nullptr);
}

std::vector<EncodedOutput> EncodeSession::Finish() {
  // Must precede Outputs, which does not wait for frames still in flight.
  KXCompressionSessionCompleteFrames(session, kZDTimeInvalid);
  return Outputs();
}

}  // namespace kestrix::test
