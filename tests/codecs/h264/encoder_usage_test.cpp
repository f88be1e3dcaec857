// The presets of the usages, driven through the library so that the encoder's own pictures can be seen.

#include <gtest/gtest.h>

#include "codecs/h264/encoder_presets.h"
#include "orcane/api/settings.h"
#include "tests/support/h264_drift.h"

namespace kestrix::test {
namespace {

using namespace orcane;
using h264::EncoderProperties;
using enum Content;
using enum h264::Usage;

// As the plug-in sets the encoder up.
EncodeCase PresetCase(const char* size, const EncoderProperties& properties, Content content, int frames) {
  // The lambdas run after PresetCase has returned, so they capture by value and keep their own
  // copy of the properties.
  const auto applyPreset = [=](OrcEncoderSettings& settings) {
    // The size is saved because the initialisation below starts the settings afresh, and
    // ApplyPreset chooses by size.
    const int16_t width = settings.width, height = settings.height;
    OrcApiSettingsInit(&settings);
    settings.width = width;
    settings.height = settings.codedHeight = height;
    settings.vuiPresent = true;
    // What ApplyPreset writes into this request is discarded; the frames get their requests from
    // the encoding loop, through limitSize.
    OrcEncodeFrameRequest request;
    EXPECT_EQ(ApplyPreset(properties, settings, request), OrcOk);
  };
  const auto limitSize = [=](int, OrcEncodeFrameRequest& request, OrcInputPicture&) {
    // The request may be reused between frames, so the other usages set the limit to 0 explicitly.
    request.slices.frameSizeLimit = properties.usage == kConference ? 2 : 0;
  };
  return {size, content, frames, applyPreset, limitSize};
}

class UsageDrift : public testing::TestWithParam<EncodeCase> {};

TEST_P(UsageDrift, None) { EXPECT_TRUE(HasNoDrift(Encode(GetParam()))); }

// The presets change above 25344, 76800, 101376, 135168, 307200 and 696320 pixels.
const EncodeCase kCases[] = {
    PresetCase("16 16", {}, kNoise, 6),
    PresetCase("176 144", {}, kCut, 14),
    PresetCase("178 144", {.profile = 66}, kPanLeft, 6),
    PresetCase("64 48", {.profile = 77, .bitRate = 20'000'000}, kNoise, 6),
    PresetCase("64 48", {.entropyMode = h264::EntropyMode::kCavlc, .slices = 11}, kFlat, 6),
    PresetCase("448 304", {.bitRate = 300'000}, kPanRight, 4),
    PresetCase("64 48", {kConference}, kCut, 14),
    PresetCase("176 160", {.usage = kConference, .bitRate = 50'000}, kNoise, 10),
    PresetCase("160 256", {kConference}, kPanUp, 5),
    PresetCase("368 288", {kConference}, kPanDown, 3),
    PresetCase("64 48", {kFixedQuality}, kNoise, 5),
    PresetCase("192 144", {kFixedQuality}, kPanUp, 5),
    PresetCase("320 240", {kHandheld}, kPanDown, 4),
    PresetCase("336 240", {.usage = kHandheld, .bitRate = 400'000}, kScene, 4),
    PresetCase("640 368", {kHandheld}, kPanUp, 4),
    PresetCase("656 480", {.usage = kHandheld, .bitRate = 900'000}, kFlat, 3),
    PresetCase("96 64", {kHighDefinition}, kCut, 14),
    PresetCase("1024 688", {kHighDefinition}, kPanLeft, 3),
    PresetCase("16 16", {kBaseline}, kScene, 6),
    PresetCase("176 144", {.usage = kBaseline, .bitRate = 100'000, .maxKeyFrameIntervalDuration = 0.2f}, kPanRight, 9),
};

// The sizes sit on and just past the limits: 176 by 144 is exactly 25344 pixels and belongs to the
// lower class, 178 by 144 is 25632 and to the next. In {kConference} the usage is set by position,
// as the first member of the properties.
INSTANTIATE_TEST_SUITE_P(Presets, UsageDrift, testing::ValuesIn(kCases));

TEST(UsageStreams, TheDefaultUsageGivesTheSameBytesOnAnyNumberOfCores) {
  const auto samples = [](int cores) {
    std::vector<std::vector<uint8_t>> data;
    // The number of slices is fixed at 7, so the division of the picture cannot follow the number
    // of cores and just the threading differs.
    const EncodedStream stream = Encode(PresetCase("160 128", {.slices = 7, .cores = cores}, kCut, 24));
    EXPECT_TRUE(IsComplete(stream));
    for (const CodedPicture& picture : stream.pictures) data.push_back(picture.data);
    return data;
  };
  // Comparing inside EXPECT_TRUE keeps a failure from printing whole streams.
  EXPECT_TRUE(samples(1) == samples(8));
}

TEST(UsageStreams, NothingIsLostWhenFramesFollowADrain) {
  for (const h264::Usage usage : {kDefault, kConference, kFixedQuality, kHandheld, kHighDefinition, kBaseline}) {
    SCOPED_TRACE(static_cast<int>(usage));
    // The case itself has no frames, because the rounds below submit them. The low rate makes
    // drops likely, which is why they are counted.
    LibraryEncoder session(PresetCase("48 32", {.usage = usage, .bitRate = 8000}, kScene, 0));
    int submitted = 0;
    for (const int frames : {1, 2, 3, 31, 1}) {
      session.Submit(frames);
      session.Drain();
      submitted += frames;
      // After a drain nothing may be pending, so pictures and drops together reach 1, 3, 6, 37 and
      // 38. The last round is a single frame, which has no successor to push it out.
      EXPECT_EQ(static_cast<int>(session.stream.pictures.size()) + session.stream.dropped, submitted);
    }
    EXPECT_TRUE(IsComplete(session.stream));
    EXPECT_TRUE(DecoderAgrees(session.stream));
  }
}

std::vector<uint32_t> KeyFrames(const EncodeCase& encodeCase) {
  std::vector<uint32_t> keys;
  for (const CodedPicture& picture : Encode(encodeCase).pictures) {
    if (picture.record.isIdr) keys.push_back(picture.record.frameNumber);
  }
  return keys;
}

TEST(UsageStreams, KeyFramesComeByPeriodByRequestAndAtCuts) {
  using Keys = std::vector<uint32_t>;
  // With the default period of 30, 65 frames have room for two more key frames after the first.
  EXPECT_EQ(KeyFrames(PresetCase("48 32", {}, kScene, 65)), (Keys{0, 30, 60}));
  // Twenty frames end before the period does, so the second key frame can come from the cut alone.
  EXPECT_EQ(KeyFrames(PresetCase("96 64", {}, kCut, 20)), (Keys{0, kCutFrame}));
  // The conference usage is not in this list; its preset has no key frame period.
  for (const h264::Usage usage : {kDefault, kFixedQuality, kHandheld, kHighDefinition, kBaseline}) {
    SCOPED_TRACE(static_cast<int>(usage));
    EncodeCase forced = PresetCase("48 32", {.usage = usage, .maxKeyFrameInterval = 7}, kScene, 20);
    forced.adjustPicture = [](int index, auto& request, auto&) { request.forceKeyFrame = index == 10; };
    // A forced key frame restarts the count: after 10 the next is 17, where an unbroken period
    // would give 14.
    EXPECT_EQ(KeyFrames(forced), (Keys{0, 7, 10, 17}));
    // Half a second is 15 frames at 30 frames a second.
    EXPECT_EQ(KeyFrames(PresetCase("48 32", {.usage = usage, .maxKeyFrameIntervalDuration = 0.5f}, kScene, 32)),
              (Keys{0, 15, 30}));
  }
}

}  // namespace
}  // namespace kestrix::test
