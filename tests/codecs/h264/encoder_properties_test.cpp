/*
 * Checks the record of encoder properties and the presets that turn it into settings for the
 * encoder library. The first tests write a property with SetEncoderProperty and read it back with
 * CopyEncoderProperty, which shows what was stored, normalised or refused. The later ones pass a
 * record and a picture size through Preset to ApplyPreset and compare the settings that come out.
 * ApplyPreset reads the size from those same settings, so width and height must be filled in
 * beforehand.
 */
#include "codecs/h264/encoder_properties.h"

#include <gtest/gtest.h>
#include <kestrix/compression_keys.h>

#include <string>
#include <tuple>

#include "codecs/h264/encoder_presets.h"
#include "platform/cxx/values.h"

namespace kestrix::h264 {
namespace {

using namespace orcane;
using std::tuple;

Boxed Ratio(int32_t horizontal, int32_t vertical) {
  return MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, horizontal},
                         {kWXImageBufferPixelAspectRatioVerticalSpacingKey, vertical}});
}

Ref<BQTypeRef> Copy(const EncoderProperties& properties, BQStringRef key) {
  Ref<BQTypeRef> value;
  // Reading has to succeed for an unset property too; the answer is then null, as for an entropy
  // mode that was cleared.
  EXPECT_EQ(CopyEncoderProperty(properties, key, value.Out()), KXSuccess);
  return value;
}

TEST(EncoderProperties, AnswerWhatWasSet) {
  // In order, on one record.
  const struct {
    // The two rate keys share one value, in bits and in bytes. 8001 bits read back as 1000 bytes,
    // and 2000 bytes as 16000 bits. A data rate of 1 << 28 is refused, as eight times that is
    // 2^31, one more than an int32_t holds.
    BQStringRef key;
    // Types are strict: the number 0 is no boolean. Names match in any case of letters and come
    // back in the listed spelling, so "cabac" answers "CABAC".
    Boxed value;
    // Ratios are reduced before they are judged. 240000:220000 becomes 12:11 and fits, while
    // 65536:3 has no common factor and its first term exceeds sixteen bits.
    bool accepted;
    // After a refused step this is the earlier value or the default, such as -1 for the key frame
    // interval. An accepted step can still answer null, as the text of 1001 characters does.
    Boxed answer;
  } steps[] = {
      {"EncoderUsage"_bq, 9, true, 9},
      {"EncoderUsage"_bq, nullptr, false, 9},
      {"AllowFrameReordering"_bq, 0, false, true},
      {"AllowFrameReordering"_bq, false, true, false},
      {"H264EntropyMode"_bq, "cabac"_bq, true, "CABAC"_bq},
      {"H264EntropyMode"_bq, 1, false, "CABAC"_bq},
      {"H264EntropyMode"_bq, nullptr, true, nullptr},
      {"NumberOfSlices"_bq, 4, true, 4},
      {"NumberOfSlices"_bq, nullptr, true, nullptr},
      {"MaxKeyFrameInterval"_bq, -1, false, -1},
      {"MaxKeyFrameIntervalDuration"_bq, 1.5, true, 1.5f},
      {"AverageBitRate"_bq, 8001, true, 8001},
      {"AverageDataRate"_bq, 1 << 28, false, 1000},
      {"AverageDataRate"_bq, 2000, true, 2000},
      {"AverageBitRate"_bq, "fast"_bq, false, 16000},
      {"ProfileLevel"_bq, "h264_main_4_1"_bq, true, "H264_Main_4_1"_bq},
      {"ProfileLevel"_bq, "H264_Main_1_3"_bq, false, "H264_Main_4_1"_bq},
      {"ProfileLevel"_bq, nullptr, true, nullptr},
      {"PixelAspectRatio"_bq, Ratio(240000, 220000), true, Ratio(12, 11)},
      {"PixelAspectRatio"_bq, Ratio(65536, 3), false, Ratio(12, 11)},
      {"PixelAspectRatio"_bq, Ratio(0, 1), false, Ratio(12, 11)},
      {"PixelAspectRatio"_bq, 1, false, Ratio(12, 11)},
      {"PixelAspectRatio"_bq, nullptr, true, Ratio(1, 1)},
      {"YCbCrMatrix"_bq, kWXImageBufferYCbCrMatrix_ITU_R_601_4, true, kWXImageBufferYCbCrMatrix_ITU_R_601_4},
      {"ColorPrimaries"_bq, kZDFormatDescriptionColorPrimaries_P22, false, nullptr},
      {"TransferFunction"_bq, kWXImageBufferTransferFunction_UseGamma, true, nullptr},
      {"NegotiationDetails"_bq, "offer"_bq, true, "offer"_bq},
      {"NegotiationDetails"_bq, MakeString(std::string(1001, 'x')), true, nullptr},
  };
  EncoderProperties properties;
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << &step - steps << ", " << TextOf(step.key));
    EXPECT_EQ(SetEncoderProperty(properties, step.key, step.value.Get()), step.accepted ? KXSuccess : KXErrorParameter);
    EXPECT_TRUE(BQEqual(Copy(properties, step.key), step.answer.Get()));
  }
  // An unknown key has an error of its own, distinct from that of a bad value.
  EXPECT_EQ(SetEncoderProperty(properties, "Quality"_bq, nullptr), KXErrorPropertyNotSupported);
}

TEST(EncoderProperties, NameAnAspectRatioOrWriteItOut) {
  EncoderProperties properties;
  // The lookup works on the reduced ratio: 24:22 is 12:11, which has index 2. 4:3 is not in the
  // table, so it gets 255 and is written out.
  for (const auto& [horizontal, vertical, idc] : {tuple(24, 22, 2), tuple(160, 99, 13), tuple(4, 3, 255)}) {
    ASSERT_EQ(SetEncoderProperty(properties, "PixelAspectRatio"_bq, Ratio(horizontal, vertical).Get()), KXSuccess);
    EXPECT_EQ(properties.aspectRatioIdc, idc);
  }
}

TEST(EncoderProperties, EveryListedProfileLevelIsItsOwn) {
  const BQDictionaryRef supported = SupportedEncoderProperties();
  // This count and the one of the names below must follow any change to the supported list.
  EXPECT_EQ(EntriesOf(supported).size(), 18u);
  const auto names = ItemsOf(Get(Get(supported, "ProfileLevel"_bq), "SupportedValueList"_bq));
  EXPECT_EQ(names.size(), 31u);
  // A name is stored as a profile and level and rebuilt from them, so two names with the same pair
  // could not both come back unchanged. A fresh record for each keeps earlier names out of the
  // result.
  for (const Ref<BQTypeRef>& name : names) {
    EncoderProperties properties;
    EXPECT_EQ(SetEncoderProperty(properties, "ProfileLevel"_bq, name), KXSuccess);
    EXPECT_TRUE(BQEqual(Copy(properties, "ProfileLevel"_bq), name));
  }
}

OrcEncoderSettings Preset(int16_t width, int16_t height, const EncoderProperties& properties,
                          OrcStatus expected = OrcOk) {
  OrcEncoderSettings settings = {.width = width, .height = height};
  OrcEncodeFrameRequest request;
  EXPECT_EQ(ApplyPreset(properties, settings, request), expected);
  // The rate stands in both the settings and the frame request, and the two must agree. A refused
  // preset is exempt from the comparison.
  EXPECT_TRUE(expected != OrcOk || request.bitRate == settings.bitRate);
  return settings;
}

TEST(EncoderPresets, FollowUsageAndSize) {
  using enum OrcRcMode;
  const struct {
    int usage;
    int16_t width, height;
    // Zero means that no rate was asked for, and the preset then chooses one by picture size.
    // Usage 4 works with a fixed quantiser and ignores the 900'000 it is given.
    int32_t askedRate;
    uint32_t bitRate;
    OrcRcMode rcMode;
    int profile, bFrames;
    bool cabac;
    // For usage 6 the interval falls as pictures grow: 150 at 76800 pixels, 120 at 307200 and 30
    // at 921600.
    uint32_t keyInterval;
  } cases[] = {
      {0, 640, 480, 0, 3'072'000, kLookahead, 100, 1, true, 30},
      {2, 640, 480, 900'000, 900'000, kLookahead, 100, 1, true, 30},
      {1, 352, 288, 0, 800'000, kTm5B, 77, 0, false, kOrcNoPeriod},
      {1, 320, 960, 0, 1'500'000, kTm5B, 77, 0, false, kOrcNoPeriod},
      {1, 160, 256, 64'000, 64'000, kTm5B, 77, 0, false, kOrcNoPeriod},
      {4, 640, 480, 900'000, 0, kFixedQp, 77, 1, false, 120},
      {6, 320, 240, 500'000, 500'000, kTm5B, 66, 0, false, 150},
      {6, 640, 480, 0, 3'072'000, kLookahead, 66, 1, false, 120},
      {6, 1280, 720, 900'000, 900'000, kTm5B, 77, 1, false, 30},
      {7, 720, 480, 900'000, 900'000, kLookahead, 77, 1, false, 120},
      {7, 1280, 720, 900'000, 900'000, kLookahead, 100, 1, false, 90},
      {8, 1920, 1080, 900'000, 900'000, kTm5B, 66, 1, false, 60},
  };
  for (const auto& c : cases) {
    const auto s = Preset(c.width, c.height, {.usage = static_cast<Usage>(c.usage), .bitRate = c.askedRate});
    EXPECT_EQ(tuple(s.bitRate, s.rcMode, int{s.profileIdc}, int{s.bPictures}, s.cabac, s.keyInterval),
              tuple(c.bitRate, c.rcMode, c.profile, c.bFrames, c.cabac, c.keyInterval))
        << c.usage << ' ' << c.width;
    EXPECT_TRUE(s.fastMbPath);
  }
}

TEST(EncoderPresets, TakeTheProperties) {
  auto s =
      Preset(1920, 1080, {.profile = 77, .level = 40, .entropyMode = EntropyMode::kCavlc, .slices = 3, .cores = 2});
  EXPECT_EQ(tuple(s.bitRate, s.levelIdc, s.sliceCount, s.threadCount), tuple(20'000'000u, 40, 3u, 2));
  // CAVLC turns CABAC off, and Main profile has no 8x8 transform.
  EXPECT_FALSE(s.cabac || s.transform8x8);

  s = Preset(352, 288, {.profile = 66, .maxKeyFrameInterval = 10});
  // Baseline has no B pictures, so the profile alone brings their number to 0. An interval given
  // in frames leaves the one in seconds at 0.
  EXPECT_EQ(tuple(s.bPictures, s.levelIdc, s.rcGopLength, s.keyIntervalSeconds), tuple(0, 20, 10u, 0.0f));

  s = Preset(320, 240, {.usage = Usage::kBaseline, .allowFrameReordering = false, .maxKeyFrameIntervalDuration = 2});
  // An interval in seconds replaces the preset's frame count with 0. Rate control still needs a
  // length in frames: 2 seconds at 30 frames a second make 60.
  EXPECT_EQ(tuple(s.bPictures, s.keyInterval, s.rcGopLength), tuple(0, 0u, 60u));
  EXPECT_EQ(tuple(s.hrdBitRateValueMinus1, s.hrdCpbSizeValueMinus1), tuple(488u, 244u));

  // The preset's two slices would fail the level check of a picture of one macroblock.
  EXPECT_EQ(Preset(16, 16, {}).sliceCount, 1u);
  // Two macroblocks are enough to keep both slices.
  EXPECT_EQ(Preset(32, 16, {}).sliceCount, 2u);

  Preset(352, 288, {.profile = 66, .entropyMode = EntropyMode::kCabac}, OrcErrParam);
  // 1280 by 720 is 80 by 45 macroblocks, or 3600, far over the 1620 that level 3 allows.
  Preset(1280, 720, {.profile = 100, .level = 30}, OrcErrRange);
}

}  // namespace
}  // namespace kestrix::h264
