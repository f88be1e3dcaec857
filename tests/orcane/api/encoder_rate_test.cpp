// What rate control and the frame-type decision promise, recomputed from the coded stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/h264_drift.h"

namespace kestrix::test {
namespace {

using orcane::OrcEncoderSettings;

// The option strings of the usages, after the picture size.
const std::string kGeneral = " -133 1 -160 -30 2 -74 -22 30 -111 1 -101 s ";
const std::string kInteractive = " -74 -160 -220 -101 i ";
const std::string kHandheld = " -116 -160 ";
const std::string kHandheldLarge = " -129 -160 ";
const std::string kScheduled = " -221 -160 ";
const std::string kBuffered = " -141 -160 ";

double BitsOf(const CodedPicture& picture) { return 8.0 * static_cast<double>(picture.data.size()); }

std::vector<uint32_t> KeyFrames(const EncodeCase& encodeCase) {
  const EncodedStream stream = Encode(encodeCase);
  EXPECT_EQ(stream.status, orcane::OrcOk) << encodeCase;
  std::vector<uint32_t> keys;
  for (const CodedPicture& picture : stream.pictures) {
    if (picture.record.isIdr) keys.push_back(picture.record.frameNumber);
  }
  return keys;
}

TEST(EncoderKeyFrames, FollowPeriodsCutsAndRequests) {
  using Frames = std::vector<uint32_t>;
  const auto forceFrame5 = [](int index, auto& request, auto&) { request.forceKeyFrame = index == 5; };
  const auto keysAtCuts = [](OrcEncoderSettings& settings) { settings.sceneCutKeys = 1; };
  const auto everySecond = [](OrcEncoderSettings& settings) {
    settings.keyInterval = settings.rcGopLength = 0;
    settings.keyIntervalSeconds = 1;
  };
  EXPECT_EQ(KeyFrames({"96 80" + kGeneral, Content::kScene, 62, keysAtCuts}), (Frames{0, 30, 60}));
  EXPECT_EQ(KeyFrames({"96 80" + kGeneral, Content::kPanLeft, 20, keysAtCuts}), (Frames{0}));
  EXPECT_EQ(KeyFrames({"96 80" + kGeneral, Content::kCut, 41, keysAtCuts}), (Frames{0, kCutFrame, kCutFrame + 30}));
  EXPECT_EQ(KeyFrames({"96 80" + kGeneral, Content::kScene, 37, {}, forceFrame5}), (Frames{0, 5, 35}));
  EXPECT_EQ(KeyFrames({"96 80" + kBuffered + "-21 10", Content::kScene, 22, everySecond}), (Frames{0, 10, 20}));
  EXPECT_EQ(KeyFrames({"96 80" + kInteractive + "-22 4", Content::kCut, 14, {}, forceFrame5}), (Frames{0, 5}));
}

TEST(EncoderRate, IsWithinFifteenPercentOverTenSeconds) {
  const std::string rates = "-20 60000 -21 15 ";
  for (const std::string& usage : {kGeneral, kHandheld, kScheduled, kBuffered, kGeneral + "-30 32 "}) {
    const EncodedStream stream = Encode({"96 80" + usage + rates, Content::kScene, 150});
    ASSERT_EQ(stream.status, orcane::OrcOk) << usage;
    EXPECT_NEAR(8.0 * static_cast<double>(stream.Bytes()) / 10, 60000, 9000) << usage;
  }
}

// The least time by which a picture is in the buffer before it is due (H.264 C.1.1), in seconds.
double LeastMargin(const EncodedStream& stream) {
  const OrcEncoderSettings& settings = stream.settings;
  double arrival = 0;
  double earliest = 0;
  double least = settings.cpbSeconds;
  for (const CodedPicture& picture : stream.pictures) {
    arrival = std::max(arrival, earliest) + BitsOf(picture) / settings.cpbBitRate;
    least = std::min(least, earliest + settings.cpbSeconds - arrival);
    earliest += 1 / settings.frameRate;
  }
  return least;
}

struct Size {
  int width = 96;
  int height = 80;
};

// Noise at a rate far above the buffer's, after a still start that has taken the QP down. It does not count as a scene
// cut, so that P pictures use up the buffer before the next key frame.
EncodeCase BurstOfNoise(const std::string& options, int stillFrames, int frames, void (*limit)(OrcEncoderSettings&),
                        Size size = {}) {
  const auto adjust = [limit](OrcEncoderSettings& settings) {
    settings.sceneCutKeys = 0;
    limit(settings);
  };
  const auto still = std::make_shared<const TestPicture>(SyntheticFrame(Content::kStill, size.width, size.height, 0));
  const auto holdStill = [stillFrames, still](int index, auto&, orcane::OrcInputPicture& input) {
    if (index >= stillFrames) return;
    input.luma = InputOf(*still).luma;
    input.chroma = InputOf(*still).chroma;
  };
  return {std::to_string(size.width) + ' ' + std::to_string(size.height) + options, Content::kNoise, frames, adjust,
          holdStill};
}

TEST(EncoderRate, KeepsToTheBuffer) {
  const auto shrinkBuffer = [](OrcEncoderSettings& settings) {
    settings.cpbBitRate = 100000;
    settings.cpbSeconds = 0.5;
  };
  for (const std::string& usage : {kHandheld, kBuffered, kHandheld + "-30 2 "}) {
    // The noise is too much for a key frame even at QP 51, whether that comes now and then or all the time.
    for (const std::string keys : {"-22 15 ", "-22 1 "}) {
      const EncodedStream stream = Encode(BurstOfNoise(usage + keys + "-20 2000000 -21 25", 10, 40, shrinkBuffer));
      ASSERT_TRUE(IsComplete(stream)) << usage << keys;
      EXPECT_TRUE(DecoderAgrees(stream)) << usage << keys;
      EXPECT_GE(LeastMargin(stream), 0) << usage << keys;
      EXPECT_LT(LeastMargin(stream), 0.1) << usage << keys;
    }
  }
}

// Each step of the decode-cost control starts from the first QP again, but the buffer's demands stay.
TEST(EncoderRate, DecodeCostStepsKeepToTheBuffer) {
  const auto largeBuffer = [](OrcEncoderSettings& settings) {
    settings.cpbBitRate = 10000000;
    settings.cpbSeconds = 0.5;
  };
  const EncodedStream stream =
      Encode(BurstOfNoise(kHandheldLarge + "-22 15 -20 40000000 -21 25", 0, 20, largeBuffer, {496, 336}));
  ASSERT_TRUE(IsComplete(stream));
  ASSERT_TRUE(stream.settings.decodeCostControl);
  EXPECT_TRUE(DecoderAgrees(stream));
  EXPECT_GE(LeastMargin(stream), 0);
  EXPECT_LT(LeastMargin(stream), 0.1);
}

TEST(EncoderRate, KeepsToTheScheduleAfterItsHistoryHasWrapped) {
  constexpr uint32_t kCap = 600000;
  constexpr size_t kFramesPerSecond = 25;
  const auto lowerCap = [](OrcEncoderSettings& settings) { settings.scheduleCapBits[0] = kCap; };
  const EncodedStream stream = Encode(BurstOfNoise(kScheduled + "-20 2000000 -21 25", 64, 96, lowerCap));
  ASSERT_EQ(stream.status, orcane::OrcOk);

  double inWindow = 0;
  double most = 0;
  for (size_t i = 0; i < stream.pictures.size(); ++i) {
    inWindow +=
        BitsOf(stream.pictures[i]) - (i >= kFramesPerSecond ? BitsOf(stream.pictures[i - kFramesPerSecond]) : 0);
    most = std::max(most, inWindow);
  }
  EXPECT_LE(most, kCap);
  EXPECT_GT(most, 0.9 * kCap);
}

TEST(EncoderRate, TheFirstPictureKeepsToTheSchedule) {
  const auto lowerCap = [](OrcEncoderSettings& settings) { settings.scheduleCapBits[0] = 4000; };
  const EncodedStream stream = Encode(BurstOfNoise(kScheduled + "-20 2000000", 0, 1, lowerCap));
  ASSERT_TRUE(IsComplete(stream));
  EXPECT_LE(BitsOf(stream.pictures[0]), 4000);
}

}  // namespace
}  // namespace kestrix::test
