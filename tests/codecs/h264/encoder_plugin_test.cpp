// What the plug-in adds to the library: the format description, and the fate of each frame.
#include <gtest/gtest.h>
#include <kestrix/kestrix.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/cxx/media.h"

namespace kestrix {
namespace {

// Start opens a session, Encode submits numbered pictures, Receive files the answers under those
// numbers, and Complete waits for them and lists their statuses.
class H264EncoderPlugin : public testing::Test {
 protected:
  struct Output {
    KXStatus status;
    Ref<ZDSampleBufferRef> sample;
  };

  void Start(ZDVideoDimensions size, int32_t usage, BQAllocatorRef dataAllocator = nullptr) {
    size_ = size;
    // Numbers begin at 0 again with each Start, so a late answer from the previous session would
    // pass for one of the new session. Call Complete before starting again.
    outputs_.clear();
    submitted_ = 0;
    ASSERT_EQ(KXCompressionSessionCreate(nullptr, size.width, size.height, kKXCodecType_H264, nullptr, nullptr,
                                         dataAllocator, Receive, this, session_.Out()),
              KXSuccess);
    SetProperty(kKXCompressionPropertyKey_Usage, usage);
  }

  void SetProperty(BQStringRef key, const Boxed& value) {
    EXPECT_EQ(KXCompressionSessionSetProperty(session_, key, value.Get()), KXSuccess);
  }

  // A grey picture, whose time is its number.
  void Encode(uint32_t format = kWXPixelFormat_420v, BQStringRef chromaLocation = nullptr) {
    // A 70 by 50 picture covers 80 by 64 pixels of whole macroblocks, so room is requested beyond
    // both edges.
    const auto attributes =
        MakePixelBufferAttributes({format}, size_, PaddingToMacroblock(size_.width), PaddingToMacroblock(size_.height));
    Ref<WXPixelBufferRef> picture;
    ASSERT_EQ(WXPixelBufferCreate(nullptr, size_.width, size_.height, format, attributes, picture.Out()), KXSuccess);
    for (int index : {0, 1}) {
      const LockedPixels pixels(picture);
      const PixelPlane plane = pixels.Plane(index);
      for (int y = 0; y < plane.height; ++y) std::memset(plane.Row(y), 128, plane.bytesPerRow);
    }
    Attach(picture, kWXImageBufferChromaLocationTopFieldKey, chromaLocation);
    // The number travels as the frame's opaque pointer and comes back in Receive. Submission is
    // expected to succeed even for a picture that the encoder will refuse; the error arrives with
    // the callback.
    const intptr_t number = submitted_++;
    EXPECT_EQ(KXCompressionSessionEncodeFrame(session_, picture, ZDTimeMake(number, 30), ZDTimeMake(1, 30), nullptr,
                                              reinterpret_cast<void*>(number), nullptr),
              KXSuccess);
  }

  // The status of each frame.
  std::vector<KXStatus> Complete() {
    KXCompressionSessionCompleteFrames(session_, kZDTimeInvalid);
    std::vector<KXStatus> statuses;
    // The map is sorted by number, so statuses come in submission order whatever the order of the
    // callbacks. Answers from earlier calls stay in the list until the next Start.
    for (const auto& [number, output] : outputs_) statuses.push_back(output.status);
    return statuses;
  }

  // Indexing would insert an empty entry for a frame without an answer, so check the result of
  // Complete first.
  ZDFormatDescriptionRef Description(int frame) { return ZDSampleBufferGetFormatDescription(outputs_[frame].sample); }

  static void Receive(void* self, void* number, KXStatus status, KXEncodeInfoFlags, ZDSampleBufferRef sample) {
    auto& outputs = static_cast<H264EncoderPlugin*>(self)->outputs_;
    // The sample is retained because the tests read it after the callback has returned. A second
    // answer for the same number fails here and leaves the first in place.
    EXPECT_TRUE(outputs.try_emplace(reinterpret_cast<intptr_t>(number), Output{status, Retain(sample)}).second);
  }

  // Declared before the session and therefore destroyed after it, so a callback during teardown
  // still finds the map.
  std::map<intptr_t, Output> outputs_;
  Ref<KXCompressionSessionRef> session_;
  ZDVideoDimensions size_{};
  intptr_t submitted_ = 0;
};

using Statuses = std::vector<KXStatus>;

TEST_F(H264EncoderPlugin, DescribesItsStream) {
  // The two cases of usage 6 lie on either side of a preset limit: 640 by 480 is 307200 pixels and
  // gives profile 66, 640 by 482 is 308480 and gives 77.
  const struct {
    ZDVideoDimensions size;
    int32_t usage;
    uint32_t format;
    uint8_t profile;
    bool uuid;
  } cases[] = {{{70, 50}, 5, kWXPixelFormat_420f, 100, false},
               {{70, 50}, 8, kWXPixelFormat_2vuy, 66, true},
               {{640, 480}, 6, kWXPixelFormat_420v, 66, true},
               {{640, 482}, 6, kWXPixelFormat_420v, 77, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Start(c.size, c.usage);
    Encode(c.format);
    ASSERT_EQ(Complete(), Statuses{KXSuccess});
    EXPECT_EQ(ExtensionAtomOf(Description(0), "uuid"_bq) != nullptr, c.uuid);
    EXPECT_EQ(IsTrue(ZDFormatDescriptionGetExtension(Description(0), kZDFormatDescriptionExtension_FullRangeVideo)),
              c.format == kWXPixelFormat_420f);

    const auto record = BytesOf(ExtensionAtomOf(Description(0), "avcC"_bq));
    ASSERT_GT(record.size(), 12u);
    // The sequence parameter set starts at byte 8 and its length is in byte 7, which holds as long
    // as it is under 256 bytes. A set of 20 bytes ends before byte 28; one count byte and two
    // length bytes follow, so the picture parameter set starts at 31, or 11 + 20.
    const size_t pps = 11 + record[7];
    ASSERT_GT(record.size(), pps);
    // Bytes 2 and 3 of the record must repeat the bytes after the profile in the parameter set
    // itself. The last two say four-byte lengths and one sequence parameter set.
    EXPECT_EQ(std::vector(record.begin(), record.begin() + 6),
              (std::vector<uint8_t>{1, c.profile, record[10], record[11], 0xff, 0xe1}));
    // The picture parameter set has to end exactly at the end of the record, for profile 100 as
    // well.
    EXPECT_EQ(std::tuple(record[8], record[pps], pps + record[pps - 1]), std::tuple(0x27, 0x28, record.size()));
  }
}

TEST_F(H264EncoderPlugin, TriesAFailedConfigurationAgainAndStartsWithAKeyFrame) {
  Start({64, 64}, 3);
  EXPECT_EQ(Complete(), Statuses{});
  Encode(kWXPixelFormat_420v, kWXImageBufferChromaLocation_DV420);
  SetProperty(kKXCompressionPropertyKey_ProfileLevel, kKXProfileLevel_H264_Baseline_3_0);
  // Baseline does not allow CABAC, so frame 1 fails for a different reason than frame 0, which
  // failed on its chroma location. Clearing the mode lets frame 2 through on the same session.
  SetProperty(kKXCompressionPropertyKey_H264EntropyMode, kKXH264EntropyMode_CABAC);
  Encode();
  SetProperty(kKXCompressionPropertyKey_H264EntropyMode, nullptr);
  Encode(kWXPixelFormat_420v, "Elsewhere"_bq);
  ASSERT_EQ(Complete(), (Statuses{KXErrorParameter, -50, KXSuccess}));
  EXPECT_FALSE(Get(SampleAttachments(outputs_[2].sample), kZDSampleAttachmentKey_NotSync));
  EXPECT_EQ(ZDSampleBufferGetDecodeTimeStamp(outputs_[2].sample).value, 2);

  Ref<BQTypeRef> usage;
  KXCompressionSessionCopyProperty(session_, kKXCompressionPropertyKey_Usage, nullptr, usage.Out());
  // Start set usage 3 and the session accepted it, yet it reads back as 0.
  EXPECT_EQ(ToNumber<int32_t>(usage), 0);
}

TEST_F(H264EncoderPlugin, RefusesASizeThatDoesNotFitSixteenBits) {
  // Cut to sixteen bits, 65600 would become 64, a valid width, so the size has to be checked
  // before it is narrowed.
  Start({65536 + 64, 16}, 8);
  Encode();
  EXPECT_EQ(Complete(), Statuses{KXErrorParameter});
}

TEST_F(H264EncoderPlugin, RefusesAPictureOfTheOtherRange) {
  Start({64, 64}, 0);
  for (const uint32_t format : {kWXPixelFormat_420v, kWXPixelFormat_420f, kWXPixelFormat_2vuy}) Encode(format);
  // The first picture settles the session on video range. That rules out 420f but not 2vuy.
  ASSERT_EQ(Complete(), (Statuses{KXSuccess, KXErrorVideoEncoderUnsupportedFormat, KXSuccess}));
  EXPECT_EQ(ZDSampleBufferGetDecodeTimeStamp(outputs_[2].sample).value, 2);
}

TEST_F(H264EncoderPlugin, ChargesAFailedSampleToItsOwnFrame) {
  constexpr int kFrames = 24;
  // One sample leaves while later frames go in, and one while the encoder is drained.
  for (const int failing : {1, kFrames - 2}) {
    // Static, because the allocator takes a plain function and its lambda cannot capture. With 1
    // here, the first allocation succeeds, the second finds 0 and fails, and later ones see
    // negative values and succeed.
    static int allocationsLeft;
    allocationsLeft = failing;
    const BQAllocatorContext context = {
        nullptr, [](void*, size_t size) { return allocationsLeft-- == 0 ? nullptr : operator new(size); },
        [](void*, void* memory) { operator delete(memory); }};
    Start({64, 64}, 0, Adopt(BQAllocatorCreate(&context)));
    // Without reordering, frames leave in the order they went in, so allocation n belongs to frame
    // n.
    SetProperty(kKXCompressionPropertyKey_AllowFrameReordering, false);
    for (int i = 0; i < kFrames; ++i) Encode();

    Statuses expected(kFrames, KXSuccess);
    expected[failing] = KXErrorAllocationFailed;
    ASSERT_EQ(Complete(), expected);
    // The lost sample must not shift the times of those after it.
    EXPECT_EQ(ZDSampleBufferGetDecodeTimeStamp(outputs_[kFrames - 1].sample).value, kFrames - 1);
  }
}

}  // namespace
}  // namespace kestrix
