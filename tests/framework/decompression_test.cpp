/*
 * Drives a decompression session against a scripted decoder and checks what the client's callback
 * gets back: status, picture, flags and time stamp. Decode calls reach the decoder's hook, which
 * emits a picture under the frame's token at once, later or not at all. Tokens begin at 1 and the
 * client's frame numbers at 0, so token - 1 is the frame. Tests about waiting hold frame 0 inside
 * its callback with a latch, which has to open before the blocked threads can be joined.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>

#include "tests/framework/scripted_codec.h"

namespace kestrix::test {
namespace {

constexpr uint8_t kBytes[] = {1, 2, 3};
using Outcomes = std::vector<std::pair<int64_t, KXStatus>>;

// Also checks that exactly the successful frames have a picture, and that it is theirs.
Outcomes OutcomesOf(const std::vector<DecodedOutput>& outputs) {
  Outcomes outcomes;
  for (const DecodedOutput& output : outputs) {
    outcomes.emplace_back(output.frame, output.status);
    EXPECT_EQ(output.presentationTimeStamp.value, output.frame);
    EXPECT_EQ(output.image != nullptr, output.status == KXSuccess);
    if (output.image) {
      // Frame n's picture starts with the byte 101 + n, so a picture delivered for the wrong frame
      // shows here although size and format agree. Frame 59 gives 160, which still fits a byte.
      EXPECT_EQ(VisibleBytes(output.image).front(), 101 + output.frame);
    }
  }
  return outcomes;
}

// client_ is declared last and so destroyed first, while proceed_, which its callback may still
// use, exists.
class Decompression : public testing::Test {
 protected:
  // The scripted decoder gives 420v, so y420 needs a conversion.
  DecodeSession& Open(uint32_t pixelFormat = kWXPixelFormat_y420) {
    return client_.emplace(MakeFormat(codec_.type, kSize), WithPixelFormat(pixelFormat));
  }

  // Leaves frame 0 in its callback on the conversion thread, until proceed_ opens, and frame 1 waiting behind it.
  DecodeSession& OpenWithTwoFramesInFlight(std::function<void()> thenInCallback = [] {}) {
    DecodeSession& client = Open();
    // Set before the first decode, as the callback may run on the conversion thread at once.
    // thenInCallback is copied because the parameter is gone by the time frame 0 uses it.
    client.onOutput = [this, thenInCallback](const DecodedOutput& output) {
      if (output.frame != 0) return;
      proceed_.Wait();
      thenInCallback();
    };
    for (int i = 0; i < 2; ++i) client.Decode(kBytes, KXDecodeFlagAsynchronous);
    return client;
  }

  ScriptedCodec& codec_ = ScriptedCodec::Register();
  Latch proceed_;
  std::optional<DecodeSession> client_;
};

// With the decoder's own format as output there is nothing to convert, so the client must get the
// very buffer that was emitted. A frame decoded with DoNotOutputFrame still gets its callback,
// with success but no picture.
TEST_F(Decompression, AFittingPictureIsHandedOverUnchanged) {
  DecodeSession& client = Open(kWXPixelFormat_420v);
  const auto picture = MakePixelBuffer(kWXPixelFormat_420v, kSize);
  codec_.onDecode = [&](KXFrameToken token) {
    return KXDecoderSessionEmitDecodedFrame(codec_.decoderSession, token, KXSuccess, 0x40, picture);
  };
  EXPECT_TRUE(IsTrue(PropertyOf(client.session, kKXDecompressionPropertyKey_PixelBufferPoolIsShared)));
  client.Decode(kBytes, KXDecodeFlagAsynchronous);
  client.Decode(kBytes, KXDecodeFlagDoNotOutputFrame);

  const auto outputs = client.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].image.Get(), picture.Get());
  EXPECT_EQ(outputs[0].infoFlags, 0x40u);
  EXPECT_EQ(outputs[0].duration.value, 1);
  EXPECT_EQ(outputs[1].status, KXSuccess);
  EXPECT_FALSE(outputs[1].image);
}

TEST_F(Decompression, EveryFrameComesBackOnceAndInOrderWhicheverWayItTakes) {
  DecodeSession& client = Open();
  // Frames 3, 8, 13 and so on fail. Below, frames 2, 6, 10 and so on are synchronous, so frame 18
  // is the first that is both.
  const auto statusOf = [](int frame) { return frame % 5 == 3 ? KXErrorVideoDecoderBadData : KXSuccess; };
  codec_.onDecode = [&](KXFrameToken token) {
    codec_.Later([=, this] { codec_.EmitPicture(token, statusOf(token - 1)); });
    return KXSuccess;
  };
  std::atomic<int> notifications = 0;
  // The listener is a plain function pointer and cannot capture, so the counter travels as the
  // observer pointer. It is atomic because notifications may come from different threads.
  const ZDNotificationCallback count = [](void* total, BQStringRef, const void*, BQTypeRef) {
    ++*static_cast<std::atomic<int>*>(total);
  };
  ZDNotificationCenterAddListener(ZDNotificationCenterGetDefaultLocalCenter(), count, &notifications,
                                  kKXDecompressionSessionNotification_FrameDecodeCompleted, client.session);

  Outcomes expected;
  for (int frame = 0; frame < 60; ++frame) {
    client.Decode(kBytes, frame % 4 != 2 ? KXDecodeFlagAsynchronous : 0);
    // Replaces the transfer properties while earlier frames may still await their conversion; none
    // of them may be lost or reordered by it.
    EXPECT_EQ(SetProperty(client.session, kKXDecompressionPropertyKey_PixelTransferProperties, EmptyDictionary()), 0);
    expected.emplace_back(frame, statusOf(frame));
  }
  const auto outputs = client.Finish();
  EXPECT_EQ(OutcomesOf(outputs), expected);
  EXPECT_EQ(WXPixelBufferGetPixelFormatType(outputs[0].image), kWXPixelFormat_y420);
  EXPECT_EQ(outputs[0].infoFlags, KXDecodeInfoAsynchronous);
  EXPECT_EQ(outputs[2].infoFlags, 0u);
  KXDecompressionSessionInvalidate(client.session);
  EXPECT_EQ(notifications, 60);
  ZDNotificationCenterRemoveListener(ZDNotificationCenterGetDefaultLocalCenter(), count, &notifications);
}

// Without attributes the session cannot know the decoder's format beforehand and has to judge each
// picture: BGRA is passed on as it is, ARGB is converted, and v210 fails in its output although
// its decode call succeeded.
TEST_F(Decompression, PicturesOfADecoderWithoutAttributesAreCheckedOneByOne) {
  codec_.attributes = nullptr;
  DecodeSession& client = Open(kWXPixelFormat_BGRA);
  const Ref<WXPixelBufferRef> pictures[] = {MakePixelBuffer(kWXPixelFormat_BGRA, kSize),
                                            MakePixelBuffer(kWXPixelFormat_ARGB, kSize),
                                            MakePixelBuffer(kWXPixelFormat_v210, kSize)};
  codec_.onDecode = [&](KXFrameToken token) {
    return KXDecoderSessionEmitDecodedFrame(codec_.decoderSession, token, KXSuccess, 0, pictures[token - 1]);
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.Decode(kBytes), KXSuccess);
  const auto outputs = client.Finish();
  EXPECT_EQ(outputs[0].image.Get(), pictures[0].Get());
  EXPECT_EQ(WXPixelBufferGetPixelFormatType(outputs[1].image), kWXPixelFormat_BGRA);
  EXPECT_EQ(outputs[2].status, KXErrorPixelTransferNotSupported);
  EXPECT_FALSE(outputs[2].image);
}

TEST_F(Decompression, DelayedFramesAreCountedAndTimed) {
  DecodeSession& client = Open();
  codec_.onDecode = [](KXFrameToken) { return KXSuccess; };
  const auto bound = [&](BQStringRef key) {
    return ZDTimeMakeFromDictionary(Cast<BQDictionaryRef>(PropertyOf(client.session, key)));
  };
  const BQStringRef minKey = kKXDecompressionPropertyKey_MinOutputPresentationTimeStampOfFramesBeingDecoded;
  const BQStringRef maxKey = kKXDecompressionPropertyKey_MaxOutputPresentationTimeStampOfFramesBeingDecoded;
  EXPECT_EQ(bound(minKey).flags, kZDTimeInvalid.flags);
  EXPECT_EQ(bound(maxKey).flags, kZDTimeNegativeInfinity.flags);

  // The samples have the presentation times 5, 3, 9 and none. The fourth counts as a frame being
  // decoded but sets no bound, so the minimum is 3 and the maximum 9.
  const ZDSampleTiming timings[] = {{{}, FrameTime(5)}, {{}, FrameTime(3)}, {{}, FrameTime(9)}, {}};
  Ref<ZDSampleBufferRef> samples;
  ZDSampleBufferCreate(nullptr, nullptr, client.format, 4, timings, nullptr, samples.Out());
  EXPECT_EQ(client.Decode(samples.Get()), KXSuccess);
  EXPECT_EQ(codec_.Log(), "create start decode1 decode2 decode3 decode4");
  EXPECT_EQ(ToNumber<int>(PropertyOf(client.session, kKXDecompressionPropertyKey_NumberOfFramesBeingDecoded)), 4);
  EXPECT_EQ(bound(minKey).value, 3);
  EXPECT_EQ(bound(maxKey).value, 9);

  const auto picture = MakePixelBuffer(kWXPixelFormat_420v, kSize);
  // Token 2 is the frame at time 3; once it is out, the minimum rises to 5. Token 4 fails, so its
  // picture is withheld. The second answer for token 4 finds no such frame any more and is
  // refused, yet the client still hears of it.
  KXRemoteDecoderSessionEmitDecodedFrame(codec_.decoderSession, 2, KXSuccess, 0, picture);
  KXRemoteDecoderSessionEmitDecodedFrame(codec_.decoderSession, 4, -1, 0, picture);
  EXPECT_EQ(KXDecoderSessionEmitDecodedFrame(codec_.decoderSession, 4, KXSuccess, 0, nullptr), KXErrorParameter);
  ZDTime min, max;
  KXDecompressionSessionGetMinAndMaxOutputPresentationTimeStampOfFramesBeingDecoded(client.session, &min, &max);
  EXPECT_EQ(std::pair(min.value, max.value), std::pair(int64_t{5}, int64_t{9}));

  const auto outputs = client.Outputs();
  EXPECT_EQ(outputs[0].image.Get(), picture.Get());
  EXPECT_FALSE(outputs[1].image);
  EXPECT_EQ(outputs[2].frame, -1) << "an unknown token has no reference value";
}

TEST_F(Decompression, AFormatChangeNeedsTheDecodersConsentAndWaitsForOldFrames) {
  DecodeSession& client = Open();
  const auto larger = MakeFormat(codec_.type, {64, 16});
  codec_.onDecode = [&](KXFrameToken token) {
    // When token t is decoded, the t - 1 frames before it must have come back. The refused sample
    // takes no token and gives no output, so the sample after it is token 2 and expects one
    // output.
    EXPECT_EQ(client.Outputs().size(), token - 1u);
    codec_.Later([=, this] {
      // Nobody opens proceed_ in this test, so this is a delay of 20 ms. A session that did not
      // wait for the old frame would fail the count above.
      proceed_.OpensWithin(20);
      codec_.EmitPicture(token);
    });
    return KXSuccess;
  };
  EXPECT_EQ(client.Decode(MakeSampleOf(MakeFormat(codec_.type, kSize), kBytes).Get()), KXSuccess);
  EXPECT_FALSE(KXDecompressionSessionCanAcceptFormatDescription(client.session, larger));

  // A decoder of version 1 cannot consent to a change; one of version 2 can.
  codec_.decoder.version = 1;
  EXPECT_EQ(client.Decode(MakeSampleOf(larger, kBytes).Get()), KXErrorFormatDescriptionChangeNotSupported);
  EXPECT_EQ(KXDecompressionSessionFinishDelayedFrames(client.session), KXSuccess);
  codec_.decoder.version = 2;
  EXPECT_EQ(client.Decode(MakeSampleOf(larger, kBytes).Get()), KXSuccess);
  EXPECT_EQ(codec_.Log(), "create start decode1 accept finish decode2");
  EXPECT_TRUE(KXDecompressionSessionCanAcceptFormatDescription(client.session, larger));
}

TEST_F(Decompression, AnEmptyDecodeSlotFailsTheFrame) {
  codec_.decoder.KXVideoDecoder_DecodeFrame = nullptr;
  DecodeSession& client = Open();
  EXPECT_EQ(client.Decode(kBytes), KXErrorMethodNotImplemented);
  EXPECT_EQ(OutcomesOf(client.Finish()), (Outcomes{{0, KXErrorMethodNotImplemented}}));
}

TEST_F(Decompression, AThirdAsynchronousFrameWaitsAndNewTransferPropertiesLoseNone) {
  DecodeSession& client = OpenWithTwoFramesInFlight();
  Latch returned;
  std::thread third([&] {
    client.Decode(kBytes, KXDecodeFlagAsynchronous);
    returned.Open();
  });
  EXPECT_FALSE(returned.OpensWithin(30));
  proceed_.Open();
  third.join();
  // The outputs are read right after this call without a finish, so it must not return before the
  // three frames have come back with the old properties. The unsupported key shows its effect when
  // the next frame is converted.
  SetProperty(client.session, kKXDecompressionPropertyKey_PixelTransferProperties, MakeDictionary({{"Bad"_bq, 1}}));
  EXPECT_EQ(OutcomesOf(client.Outputs()), (Outcomes{{0, 0}, {1, 0}, {2, 0}}));
  client.Decode(kBytes);
  EXPECT_EQ(client.Outputs().back().status, KXErrorPropertyNotSupported);
}

// Invalidating must let go of the decoder while frame 0 is still in its callback, for proceed_
// opens after the decoder is finalized. It must return after that callback, as the outputs are
// read at once. Frame 0 was converted and succeeds; frame 1 was still waiting and fails.
TEST_F(Decompression, InvalidationFailsTheWaitingFrameAndEndsAWait) {
  DecodeSession& client = OpenWithTwoFramesInFlight();
  std::thread waiter([&] {
    EXPECT_EQ(KXDecompressionSessionWaitForAsynchronousFrames(client.session), KXErrorInvalidSession);
    codec_.WaitFor("finalize");
    proceed_.Open();
  });
  // The decoder's finish call shows that the waiter has begun its wait; invalidating sooner could
  // test a call on a dead session instead.
  codec_.WaitFor("finish");
  KXDecompressionSessionInvalidate(client.session);
  EXPECT_EQ(OutcomesOf(client.Outputs()), (Outcomes{{0, KXSuccess}, {1, KXErrorInvalidSession}}));
  waiter.join();
}

// Invalidates from inside frame 0's own callback, with frame 1 waiting and frame 2 blocked behind
// it. Frame 0 keeps its success, the others come back as invalid, and all three post their
// notification.
TEST_F(Decompression, TheCallbackMayInvalidateAndFramesPastTheDecoderStillComeBack) {
  std::atomic<int> notifications = 0;
  const ZDNotificationCallback count = [](void* total, BQStringRef, const void*, BQTypeRef) {
    ++*static_cast<std::atomic<int>*>(total);
  };
  DecodeSession& client = OpenWithTwoFramesInFlight([this] { KXDecompressionSessionInvalidate(client_->session); });
  ZDNotificationCenterAddListener(ZDNotificationCenterGetDefaultLocalCenter(), count, &notifications,
                                  kKXDecompressionSessionNotification_FrameDecodeCompleted, client.session);
  Latch returned;
  std::thread third([&] {
    client.Decode(kBytes, KXDecodeFlagAsynchronous);
    returned.Open();
  });
  EXPECT_FALSE(returned.OpensWithin(30));  // Its frame waits behind the one in the slot.
  proceed_.Open();
  third.join();
  auto outputs = client.WaitForOutputs(3);
  EXPECT_EQ(client.Decode(kBytes), KXErrorInvalidSession);
  client.session = nullptr;
  EXPECT_TRUE(codec_.Log().ends_with("invalidate finalize"));
  std::ranges::sort(outputs, {}, &DecodedOutput::frame);  // The frame behind the waiting one may overtake it.
  EXPECT_EQ(OutcomesOf(outputs), (Outcomes{{0, KXSuccess}, {1, KXErrorInvalidSession}, {2, KXErrorInvalidSession}}));
  EXPECT_EQ(notifications, 3);
  ZDNotificationCenterRemoveListener(ZDNotificationCenterGetDefaultLocalCenter(), count, &notifications);
}

// A wait inside a callback would wait for the very frame that is being delivered. Both ways into
// it, the explicit wait and a decode whose new format needs the old frames out, must be refused
// instead of hanging.
TEST_F(Decompression, TheCallbackCannotWaitForItsOwnFrame) {
  for (const KXDecodeFlags flags : {0u, KXDecodeFlagAsynchronous}) {
    DecodeSession& client = Open();
    const auto larger = MakeSampleOf(MakeFormat(codec_.type, {64, 16}), kBytes);
    std::vector<KXStatus> refusals;
    client.onOutput = [&](const DecodedOutput&) {
      refusals = {KXDecompressionSessionWaitForAsynchronousFrames(client.session), client.Decode(larger.Get(), flags)};
    };
    client.Decode(kBytes, flags);
    client.Finish();
    EXPECT_EQ(refusals, (std::vector{KXErrorParameter, KXErrorParameter})) << "flags " << flags;
  }
}

// Releasing the session in frame 0's callback shuts down the decoder, whose thread may itself be
// blocked on delivering a frame. Neither side may wait for the other for ever.
TEST_F(Decompression, TheCallbackMayDropTheLastReference) {
  codec_.onDecode = [&](KXFrameToken token) {
    codec_.Later([=, this] { codec_.EmitPicture(token); });
    return KXSuccess;
  };
  std::promise<size_t> deliveredDuringRelease;
  DecodeSession& client = OpenWithTwoFramesInFlight([&] {
    client_->session = nullptr;
    // Frame 0 is not collected before this callback returns, so this counts the frames delivered
    // while the release ran. That is also frame 0's later index: with one such frame it ends up in
    // outputs[1].
    deliveredDuringRelease.set_value(client_->Outputs().size());
  });
  client.Decode(kBytes, KXDecodeFlagAsynchronous);  // The decoder's thread blocks behind the waiting frame.
  proceed_.Open();
  const size_t duringRelease = deliveredDuringRelease.get_future().get();
  auto outputs = client.WaitForOutputs(3);
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[duringRelease].frame, 0);
  EXPECT_TRUE(codec_.Log().ends_with("invalidate finalize"));
  // Each frame comes back once: converted while the release waits for the decoder, or failed in the slot.
  EXPECT_EQ(client.Outputs().size(), 3u);
  std::ranges::sort(outputs, {}, &DecodedOutput::frame);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(outputs[frame].frame, frame);
    EXPECT_TRUE(outputs[frame].status == KXSuccess || (frame > 0 && outputs[frame].status == KXErrorInvalidSession));
  }
}

// The retained decoder keeps its session handle after the session is gone. Calls through the
// handle must then report an invalid session or give null.
TEST_F(Decompression, TheDecodersHandleOutlivesTheSession) {
  Open();
  const Ref<KXVideoDecoderRef> decoder = Retain(codec_.object);
  client_.reset();
  const KXDecoderSessionRef handle = codec_.decoderSession;
  EXPECT_EQ(KXDecoderSessionEmitDecodedFrame(handle, 1, KXSuccess, 0, nullptr), KXErrorInvalidSession);
  EXPECT_EQ(KXRemoteDecoderSessionEmitDecodedFrame(handle, 1, KXSuccess, 0, nullptr), KXErrorInvalidSession);
  EXPECT_EQ(KXDecoderSessionSetPixelBufferAttributes(handle, nullptr), KXErrorInvalidSession);
  EXPECT_EQ(KXDecoderSessionGetPixelBufferPool(handle), nullptr);
  EXPECT_EQ(KXDecoderSessionGetDestinationPixelBufferAttributes(handle), nullptr);
}

TEST_F(Decompression, TheBlackBufferHasTheOutputFormatAndTheStreamsColors) {
  DecodeSession client(MakeFormat(codec_.type, kSize, EmptyDictionary()), WithPixelFormat(kWXPixelFormat_2vuy));
  Ref<WXPixelBufferRef> black;
  ASSERT_EQ(KXDecompressionSessionCopyBlackPixelBuffer(client.session, black.Out()), KXSuccess);
  const auto expected = MakePixelBuffer(kWXPixelFormat_2vuy, kSize);
  // 2vuy stores chroma and luma bytes in turn; 128 is neutral chroma and 16 is video-range black.
  SetVisibleBytes(expected, std::array<uint8_t, 2>{128, 16});
  EXPECT_EQ(VisibleBytes(black), VisibleBytes(expected));
  EXPECT_TRUE(AttachmentOf(black, kWXImageBufferLNColorSpaceKey));
}

// Repeats the scenario with failures at different allocations. Whatever fails, a frame that got a
// token must come back once, with a picture or with the allocation error.
TEST_F(Decompression, AllocationFailuresLoseNoFrame) {
  const auto format = MakeFormat(codec_.type, kSize, EmptyDictionary());
  const auto attributes = WithPixelFormat(kWXPixelFormat_y420);
  const auto scenario = [&] {
    size_t tokens = 0;
    codec_.onDecode = [&](KXFrameToken token) {
      ++tokens;
      return codec_.EmitPicture(token);
    };
    DecodeSession client(format, attributes);
    if (client.creationStatus != KXSuccess) return;
    for (const KXDecodeFlags flags : {KXDecodeFlagAsynchronous, KXDecodeFlagAsynchronous, 0u}) {
      client.Decode(kBytes, flags);
    }
    const auto outputs = client.Finish();
    EXPECT_GE(tokens, 2u);
    EXPECT_EQ(outputs.size(), tokens);
    for (const DecodedOutput& output : outputs) EXPECT_EQ(output.status, output.image ? 0 : KXErrorAllocationFailed);
  };
  EXPECT_GT(ForEachAllocationFailure(scenario), 50);
}

// A callback that is lost fails the test that waits for it, instead of holding up the whole suite.
void WaitForTwoOutputsOfWhichOneCame() {
  struct Collector : OutputCollector<DecodedOutput> {
    using OutputCollector::Collect;
  } collector;
  collector.Collect({.frame = 0, .status = KXSuccess});
  EXPECT_EQ(collector.WaitForOutputs(2, std::chrono::milliseconds(20)).size(), 1u);
}

// The macro catches the failure that the wait raises, and passes when there is exactly one and its
// message contains this text.
TEST(DecodeSession, AWaitForOutputsThatDoNotComeFailsWithThoseThatDid) {
  EXPECT_NONFATAL_FAILURE(WaitForTwoOutputsOfWhichOneCame(), "1 of 2 outputs came within 20 ms");
}

}  // namespace
}  // namespace kestrix::test
