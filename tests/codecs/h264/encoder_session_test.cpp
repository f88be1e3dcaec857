// What a client of a compression session gets for its frames, in each usage.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "tests/support/sessions.h"
#include "tests/support/synthetic_video.h"

namespace kestrix::test {
namespace {

constexpr ZDVideoDimensions kSize = {48, 32};

Ref<WXPixelBufferRef> SourceFrame(Content content, int index) {
  TestPicture picture = SyntheticFrame(content, kSize.width, kSize.height, index);
  // SetVisibleBytes gets one run of bytes: all the luma, then the chroma.
  picture.luma.insert(picture.luma.end(), picture.chroma.begin(), picture.chroma.end());
  Ref<WXPixelBufferRef> buffer = MakePixelBuffer(kWXPixelFormat_420v, kSize);
  SetVisibleBytes(buffer, picture.luma);
  return buffer;
}

class EncoderUsage : public testing::TestWithParam<int32_t> {
 protected:
  // The session member is declared below but built before this body runs, so the usage is set on
  // an open session ahead of the first frame.
  EncoderUsage() { Set(kKXCompressionPropertyKey_Usage, GetParam()); }

  void Set(BQStringRef key, const Boxed& value) { EXPECT_EQ(SetProperty(encoder_.session, key, value), KXSuccess); }

  EncodeSession encoder_{kKXCodecType_H264, kSize};
};

TEST_P(EncoderUsage, EveryFrameIsEmittedOrDroppedOnce) {
  // Noise at such a low rate pushes rate control towards dropping frames.
  Set(kKXCompressionPropertyKey_AverageBitRate, 8000);
  int submitted = 0;
  for (const int frames : {1, 2, 3, 31}) {
    for (int i = 0; i < frames; ++i) ASSERT_EQ(encoder_.Encode(SourceFrame(Content::kNoise, submitted++)), KXSuccess);
    // Finish returns the answers of all rounds so far, so the set is refilled and compared with
    // the running totals 1, 3, 6 and 37. A multiset is needed to show a frame that was answered
    // twice.
    std::multiset<int64_t> answered;
    for (const EncodedOutput& output : encoder_.Finish()) {
      answered.insert(output.frame);
      EXPECT_EQ(output.status, KXSuccess);
      // Both sides are booleans, so this demands exactly one of them: a sample or the dropped
      // flag.
      EXPECT_NE(output.sample != nullptr, (output.infoFlags & KXEncodeInfoFrameDropped) != 0);
      if (output.sample) {
        EXPECT_EQ(ZDSampleBufferGetOutputPresentationTimeStamp(output.sample).value, output.frame);
      }
    }
    ASSERT_EQ(static_cast<int>(answered.size()), submitted);
    for (int frame = 0; frame < submitted; ++frame) EXPECT_EQ(answered.count(frame), 1u);
  }
}

TEST_P(EncoderUsage, SyncSamplesAreTheIdrPicturesAndAForcedFrameIsOne) {
  constexpr int kForced = 5;
  const auto force = MakeDictionary({{kKXEncodeFrameOptionKey_ForceKeyFrame, true}});
  for (int i = 0; i < 9; ++i) encoder_.Encode(SourceFrame(Content::kScene, i), i == kForced ? force.Get() : nullptr);

  std::vector<int64_t> syncFrames;
  const std::vector<EncodedOutput> outputs = encoder_.Finish();
  for (auto output = outputs.begin(); output != outputs.end(); ++output) {
    // A sample is a row of units, each with a four-byte length before its header byte. An SEI unit
    // of 10 bytes is passed by skipping 14.
    std::span<const uint8_t> rest = SampleBytes(output->sample);
    while ((rest[4] & 0x1f) == 6) rest = rest.subspan(4 + rest[3]);  // The SEI messages are short.
    // The low five bits are the unit type and the bits above them the reference importance. 0x65
    // gives type 5 and importance 3, an IDR picture; 0x01 gives 1 and 0, a picture that no other
    // refers to.
    const bool isIdr = (rest[4] & 0x1f) == 5, isReference = rest[4] >> 5 != 0;

    const BQDictionaryRef attachments = SampleAttachments(output->sample);
    EXPECT_EQ(IsTrue(Get(attachments, kZDSampleAttachmentKey_NotSync)), !isIdr);
    EXPECT_EQ(IsTrue(Get(attachments, kZDSampleAttachmentKey_DependsOnOthers)), !isIdr);
    // A reference picture may have the value true or no entry at all; just an explicit false marks
    // a disposable one.
    EXPECT_EQ(Get(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers) == kBQBooleanFalse, !isReference);
    EXPECT_FALSE(isIdr && Get(attachments, kZDSampleAttachmentKey_PartialSync));

    // A player may show a later sample before this one only when this one says so.
    const bool overtaken =
        std::any_of(output + 1, outputs.end(), [&](const auto& later) { return later.frame < output->frame; });
    const std::optional<bool> earlierAllowed =
        ToBoolean(Get(attachments, kZDSampleAttachmentKey_EarlierDisplayTimesAllowed));
    ASSERT_TRUE(earlierAllowed.has_value());
    // The check runs one way: a sample may allow earlier times although none follow.
    EXPECT_TRUE(*earlierAllowed || !overtaken) << output->frame;
    if (isIdr) syncFrames.push_back(output->frame);
  }
  EXPECT_EQ(syncFrames, (std::vector<int64_t>{0, kForced}));
}

INSTANTIATE_TEST_SUITE_P(H264, EncoderUsage, testing::Values(0, 1, 4, 6, 7, 8));

TEST(ConferenceUsage, SkipsTheSlicesThatAFrameListsUnlessItIsAKeyFrame) {
  EncodeSession encoder(kKXCodecType_H264, kSize);
  ASSERT_EQ(SetProperty(encoder.session, kKXCompressionPropertyKey_Usage, 1), KXSuccess);
  // One 16-bit entry naming macroblock 0, so the slice that begins the picture is to be skipped.
  const uint8_t firstMb[sizeof(uint16_t)] = {};
  const auto options = MakeDictionary({{kKXEncodeFrameOptionKey_FirstMbInSkipSlices, MakeData(firstMb)}});
  // Skipped macroblocks copy from an earlier picture, so one has to be coded first.
  encoder.Encode(SourceFrame(Content::kScene, 0));
  encoder.Encode(SourceFrame(Content::kNoise, 1), options);
  // This changes the dictionary that frame 1 was given, so the session must have read it during
  // the call above; otherwise frame 1 would be a key frame too.
  Set(options, kKXEncodeFrameOptionKey_ForceKeyFrame, true);
  encoder.Encode(SourceFrame(Content::kNoise, 2), options);

  const std::vector<EncodedOutput> outputs = encoder.Finish();
  ASSERT_EQ(outputs.size(), 3u);
  // Noise fits into so few bytes only when it is skipped. Frame 2 carries the same list, but as a
  // key frame it cannot refer back and is coded in full.
  EXPECT_LT(SampleBytes(outputs[1].sample).size(), 16u);
  EXPECT_GT(SampleBytes(outputs[2].sample).size(), 200u);
}

}  // namespace
}  // namespace kestrix::test
