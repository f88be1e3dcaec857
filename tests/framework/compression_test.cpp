/*
 * Drives compression sessions with a scripted encoder to pin down what clients and encoders may
 * rely on: order, errors, back pressure, lifetimes, and properties that shape the output. A
 * picture the encoder can take is handed over inside the Encode call, while one that needs
 * conversion is queued and can reach the encoder after that call has returned. Tests set the
 * codec's hooks before they encode, some hold the encoder at the proceed_ latch, and then they
 * compare the client's outcomes or the codec's log.
 */
#include <gtest/gtest.h>

#include "tests/framework/scripted_codec.h"

namespace kestrix::test {
namespace {

using Outcomes = std::vector<std::pair<int64_t, KXStatus>>;

// The scripted encoder takes 420v.
constexpr uint32_t kDirect = kWXPixelFormat_420v;
constexpr uint32_t kConverted = kWXPixelFormat_y420;
// Encode accepts this one, and the failure to convert comes back as the frame's status.
constexpr uint32_t kUnconvertible = kWXPixelFormat_v210;

Ref<WXPixelBufferRef> Picture(uint32_t format, uint8_t value = 100) {
  // Keeps injected allocation failures out of the test's own picture.
  const ReliableAllocations reliable;
  Ref<WXPixelBufferRef> picture = MakePixelBuffer(format, kSize);
  SetVisibleBytes(picture, {&value, 1});
  return picture;
}

Outcomes OutcomesOf(const std::vector<EncodedOutput>& outputs) {
  Outcomes outcomes;
  for (const EncodedOutput& output : outputs) {
    outcomes.emplace_back(output.frame, output.status);
    EXPECT_EQ(output.sample != nullptr, output.status == KXSuccess);
  }
  return outcomes;
}

Ref<BQDictionaryRef> Ratio(int32_t horizontal, int32_t vertical) {
  return MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, horizontal},
                         {kWXImageBufferPixelAspectRatioVerticalSpacingKey, vertical}});
}

class Compression : public testing::Test {
 protected:
  // The encoder holds its first frame until proceed_ opens.
  void StallEncoder() {
    // Stall with converted pictures only: a direct one runs this hook inside Encode, and the test
    // would then wait for a latch that it opens itself later.
    codec_.onEncode = [this](KXFrameToken token, WXImageBufferRef image) {
      proceed_.Wait();
      return codec_.EmitSample(token, image);
    };
  }

  // The order counts: client_ needs the codec's type to start, and is destroyed before the latch
  // that the encoder hook may wait on.
  ScriptedCodec& codec_ = ScriptedCodec::Register();
  Latch proceed_;
  EncodeSession client_{codec_.type, kSize};
};

TEST_F(Compression, AFittingPictureReachesTheEncoderItselfBeforeTheCallReturns) {
  EXPECT_EQ(KXCompressionSessionCompleteFrames(client_.session, kZDTimeInvalid), KXSuccess);
  EXPECT_EQ(KXCompressionSessionPrepareToEncodeFrames(client_.session), KXSuccess);
  Ref<WXPixelBufferRef> picture;
  WXPixelBufferPoolCreatePixelBuffer(nullptr, KXCompressionSessionGetPixelBufferPool(client_.session), picture.Out());
  codec_.onEncode = [&](KXFrameToken, WXImageBufferRef image) { return image == picture.Get() ? KXSuccess : -1; };
  KXEncodeInfoFlags flags = 0x80;
  EXPECT_EQ(KXCompressionSessionEncodeFrame(client_.session, picture, {}, {}, nullptr, nullptr, &flags), KXSuccess);
  EXPECT_EQ(flags, KXEncodeInfoAsynchronous);
  EXPECT_EQ(codec_.Log(), "create start prepare encode1");
  EXPECT_EQ(ToNumber<int>(PropertyOf(client_.session, kKXCompressionPropertyKey_NumberOfPendingFrames)), 1);

  const auto sample = MakeSampleOf(nullptr, {});
  EXPECT_EQ(KXEncoderSessionEmitEncodedFrame(codec_.encoderSession, 1, -50, 0, sample), KXSuccess);
  // The first emission used the token up, even though it reported a failure.
  EXPECT_EQ(KXEncoderSessionEmitEncodedFrame(codec_.encoderSession, 1, KXSuccess, 0, sample), KXErrorParameter);
  EXPECT_EQ(OutcomesOf(client_.Finish()), (Outcomes{{-1, -50}}));
}

TEST_F(Compression, EveryFrameComesBackOnceAndInOrderWhicheverWayItTakes) {
  codec_.onEncode = [&](KXFrameToken token, WXImageBufferRef image) {
    EXPECT_EQ(WXPixelBufferGetPixelFormatType(image), kDirect);
    if (token % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (token % 11 != 0) codec_.EmitSample(token, image);
    return token % 11 == 0 || token % 13 == 0 ? -50 : KXSuccess;  // After an emission the failure is dropped.
  };
  Outcomes expected;
  for (int frame = 0; frame < 60; ++frame) {
    const uint32_t format = frame % 7 == 3 ? kUnconvertible : frame % 5 < 2 ? kDirect : kConverted;
    EXPECT_EQ(client_.Encode(Picture(format, frame)), KXSuccess);
    // Tokens count from 1 and unconvertible frames take one too, so the token is the frame plus 1:
    // frame 21 has token 22 and fails, while frame 25 has token 26, is emitted first and succeeds.
    expected.emplace_back(frame, format == kUnconvertible ? KXErrorPixelTransferNotSupported
                                 : frame % 11 == 10       ? -50
                                                          : 0);
  }
  const auto outputs = client_.Finish();
  EXPECT_EQ(OutcomesOf(outputs), expected);
  for (const EncodedOutput& output : outputs) {
    EXPECT_TRUE(!output.sample || SampleBytes(output.sample).front() == output.frame);
  }
  EXPECT_EQ(ToNumber<int>(PropertyOf(client_.session, kKXCompressionPropertyKey_NumberOfPendingFrames)), 0);
}

TEST_F(Compression, AFailureBeforeQueueingIsBothReturnedAndDelivered) {
  // Preparation is tried once, so its failure costs the first frame only. The bad transfer
  // property then fails a frame that needs conversion, but not a direct one.
  codec_.prepareStatus = -60;
  EXPECT_EQ(client_.Encode(Picture(kDirect)), -60);
  SetProperty(client_.session, kKXCompressionPropertyKey_PixelTransferProperties, MakeDictionary({{"Bad"_bq, 1}}));
  EXPECT_EQ(client_.Encode(Picture(kConverted)), KXErrorPropertyNotSupported);
  EXPECT_EQ(client_.Encode(Picture(kDirect)), KXSuccess);
  EXPECT_EQ(OutcomesOf(client_.Finish()), (Outcomes{{0, -60}, {1, KXErrorPropertyNotSupported}, {2, 0}}));
  EXPECT_EQ(codec_.Log(), "create start prepare encode1 complete");
}

TEST_F(Compression, AStalledEncoderHoldsTheFifthConvertedFrameBack) {
  StallEncoder();
  for (int i = 0; i < 4; ++i) client_.Encode(Picture(kConverted));
  Latch returned;
  // The fifth call has to block, so it needs a thread of its own; the test can then see that it
  // waits, and release it.
  std::thread fifth([&] {
    client_.Encode(Picture(kConverted));
    returned.Open();
  });
  EXPECT_FALSE(returned.OpensWithin(50));
  proceed_.Open();
  fifth.join();
  KXCompressionSessionInvalidate(client_.session);
  EXPECT_EQ(client_.Outputs().size(), 5u) << "invalidation waits for queued frames";
}

TEST_F(Compression, QueuedFramesOutliveTheClientsLastRelease) {
  StallEncoder();
  for (int i = 0; i < 3; ++i) client_.Encode(Picture(kConverted));
  // From here only the queued frames keep the session alive; finalize follows once they are done.
  client_.session = nullptr;
  proceed_.Open();
  codec_.WaitFor("finalize");
  EXPECT_EQ(OutcomesOf(client_.Outputs()), (Outcomes{{0, 0}, {1, 0}, {2, 0}}));
}

TEST_F(Compression, TheCallbackOfAConvertedFrameMaySetPropertiesAndInvalidate) {
  StallEncoder();
  client_.onOutput = [&](const EncodedOutput& output) {
    // Frame 0's callback runs while frames 1 and 2 are queued. Both come back with
    // KXErrorInvalidSession and never reach the encoder, so the log has encode1 alone.
    if (output.frame != 0) return;
    EXPECT_EQ(SetProperty(client_.session, kKXCompressionPropertyKey_PixelTransferProperties, nullptr), KXSuccess);
    KXCompressionSessionInvalidate(client_.session);
  };
  for (int i = 0; i < 3; ++i) client_.Encode(Picture(kConverted));
  proceed_.Open();
  const auto outputs = client_.WaitForOutputs(3);
  EXPECT_EQ(client_.Encode(Picture(kDirect)), KXErrorInvalidSession);
  KXCompressionSessionInvalidate(client_.session);
  EXPECT_EQ(codec_.Log(), "create start prepare encode1 invalidate finalize");
  EXPECT_EQ(OutcomesOf(outputs), (Outcomes{{0, KXSuccess}, {1, KXErrorInvalidSession}, {2, KXErrorInvalidSession}}));
}

TEST_F(Compression, TheCallbackOnTheEncodersThreadMayDropTheLastReference) {
  // Keeps the encoder object alive when the callback drops the session, which could otherwise take
  // the encoder with it in the middle of an emission.
  const Ref<KXVideoEncoderRef> encoder = Retain(codec_.object);
  Latch emitted;
  codec_.onEncode = [&](KXFrameToken token, WXImageBufferRef image) {
    codec_.Later([&, token, kept = Retain(image)] {
      proceed_.Wait();
      codec_.EmitSample(token, kept);
      emitted.Open();
    });
    return KXSuccess;
  };
  client_.onOutput = [&](const EncodedOutput&) { client_.session = nullptr; };
  client_.Encode(Picture(kDirect));
  // Opened only after Encode has returned, so the callback cannot drop the session while that call
  // still uses it.
  proceed_.Open();
  emitted.Wait();
  EXPECT_EQ(KXEncoderSessionEnqueuePresentationTimeStamp(codec_.encoderSession, FrameTime(0)), KXErrorInvalidSession);
}

TEST_F(Compression, TheDescriptionIsRefreshedFromInsideAConvertedFrame) {
  Set(codec_.properties, kKXCompressionPropertyKey_PixelAspectRatio, Ratio(1, 1));
  StallEncoder();
  client_.Encode(Picture(kConverted));
  // The frame is already inside the encoder, so its description has to be built from the
  // properties as they are at emission.
  EXPECT_EQ(SetProperty(client_.session, kKXCompressionPropertyKey_PixelAspectRatio, Ratio(4, 3)), KXSuccess);
  EXPECT_EQ(SetProperty(client_.session, kKXCompressionPropertyKey_GammaLevel, 2.2), KXSuccess);
  proceed_.Open();
  const auto extensions =
      MakeDictionary({{kWXImageBufferPixelAspectRatioKey, Ratio(4, 3)}, {kWXImageBufferGammaLevelKey, 2.2}});
  EXPECT_TRUE(BQEqual(ZDSampleBufferGetFormatDescription(client_.Finish().at(0).sample),
                      MakeFormat(codec_.type, kSize, extensions)));

  // 1.8 here conflicts with the session's 2.2 and has to survive.
  Set(extensions, kWXImageBufferGammaLevelKey, 1.8);
  Ref<ZDFormatDescriptionRef> own;
  KXEncoderSessionCreateVideoFormatDescription(codec_.encoderSession, codec_.type, 1, 1, extensions, own.Out());
  EXPECT_TRUE(BQEqual(ZDFormatDescriptionGetExtensions(own), extensions)) << "the encoder's extensions win";
}

TEST_F(Compression, ScalingModeConvertsPicturesOfAnotherAspect) {
  const auto picture = Picture(kDirect);
  Attach(picture, kWXImageBufferPixelAspectRatioKey, Ratio(2, 1));
  // Each call keeps the properties set by earlier ones, so the last runs with letterboxing still
  // on. The picture's pixels are 2:1: against square ones it is too wide and gets bars above and
  // below, against 4:1 it is too narrow and the middle of the top row stays 100.
  const auto topRowAfter = [&](BQStringRef key, const Boxed& value) {
    EXPECT_EQ(SetProperty(client_.session, key, value), KXSuccess);
    client_.Encode(picture);
    return SampleBytes(client_.Finish().back().sample)[kSize.width / 2];
  };
  const auto mode = [](BQStringRef value) {
    return MakeDictionary({{kKXPixelTransferPropertyKey_ScalingMode, value}});
  };
  constexpr uint8_t kBlackBar = 16;
  EXPECT_EQ(topRowAfter(kKXCompressionPropertyKey_PixelTransferProperties, mode(kKXScalingMode_Normal)), 100);
  EXPECT_EQ(topRowAfter(kKXCompressionPropertyKey_PixelTransferProperties, mode(kKXScalingMode_Letterbox)), kBlackBar);
  EXPECT_EQ(topRowAfter(kKXCompressionPropertyKey_PixelAspectRatio, Ratio(4, 1)), 100) << "bars at the sides instead";
}

TEST_F(Compression, TheTimeStampQueueIsFirstInFirstOut) {
  const KXEncoderSessionRef handle = codec_.encoderSession;
  // The value equals the flags, which tells the entries apart. Flags 1 and 3 are accepted, the
  // first dequeue discards 1, the second gives 3, and the last finds nothing and leaves time as it
  // was.
  for (const uint32_t flags : {0, 1, 3, 5, 9, 17}) {
    EXPECT_EQ(KXEncoderSessionEnqueuePresentationTimeStamp(handle, {flags, 1, flags, 0}),
              flags == 1 || flags == 3 ? KXSuccess : KXErrorParameter);
  }
  ZDTime time;
  EXPECT_EQ(KXEncoderSessionDequeueDecodeTimeStamp(handle, nullptr), KXSuccess);
  EXPECT_EQ(KXEncoderSessionDequeueDecodeTimeStamp(handle, &time), KXSuccess);
  EXPECT_EQ(KXEncoderSessionDequeueDecodeTimeStamp(handle, &time), KXErrorParameter);
  EXPECT_EQ(time.value, 3);
}

TEST_F(Compression, AFallbackEncoderDoesNotInheritTheRefusersAttributes) {
  codec_.startStatus = -50;
  // The first codec now refuses to start, so the session falls back to this one, which has no
  // attributes; a value found below could only be left over from the refusal.
  ScriptedCodec::Register(nullptr, &codec_).attributes = nullptr;
  const EncodeSession second(codec_.type, kSize);
  ASSERT_EQ(second.creationStatus, KXSuccess);
  EXPECT_FALSE(PropertyOf(second.session, kKXCompressionPropertyKey_VideoEncoderPixelBufferAttributes));
}

TEST_F(Compression, AllocationFailuresLoseNoFrame) {
  const auto scenario = [&] {
    EncodeSession client(codec_.type, kSize);
    // A failure during creation leaves no session and no frames to count.
    if (client.creationStatus != KXSuccess) return;
    for (const uint32_t format : {kConverted, kConverted, kDirect}) client.Encode(Picture(format));
    const auto outputs = client.Finish();
    const ReliableAllocations reliable;
    ASSERT_EQ(OutcomesOf(outputs).size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(outputs[i].frame, i);
      EXPECT_TRUE(outputs[i].status == KXSuccess || outputs[i].status == KXErrorAllocationFailed);
    }
  };
  // A low count would mean that the scenario ended early and tested little.
  EXPECT_GT(ForEachAllocationFailure(scenario), 50);
}

TEST(MovedRect, NeedsAllSixNumbers) {
  const auto dictionary = MutableCopy(Adopt(KXCreateDictionaryRepresentationForMovedRect({1, 2, 3, 4}, 5, 6)));
  EXPECT_EQ(RukBQCopyCompactDescription(dictionary), "{X: 1, Y: 2, Width: 3, Height: 4, DX: 5, DY: 6}");
  float dx = 0;
  EXPECT_EQ(KXMakeMovedRectWithDictionaryRepresentation(dictionary, &dx, nullptr).height, 4);
  Set(dictionary, "DX"_bq, 7);
  // With DY gone the result is an empty rectangle, and dx keeps 5 although DX is now 7: nothing is
  // written unless all six numbers are there.
  Set(dictionary, "DY"_bq, nullptr);
  EXPECT_EQ(KXMakeMovedRectWithDictionaryRepresentation(dictionary, &dx, nullptr).height, 0);
  EXPECT_EQ(dx, 5);
}

}  // namespace
}  // namespace kestrix::test
