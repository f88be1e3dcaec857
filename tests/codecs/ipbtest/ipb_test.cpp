// The worked sequence of predictions is checked by the C client.

#include <gtest/gtest.h>

#include <chrono>

#include "codecs/ipbtest/frame_strings.h"
#include "tests/support/preference.h"
#include "tests/support/sessions.h"

namespace kestrix::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kType = FourCC("ipb ");

// Each string becomes a length byte followed by its characters, so {"I", "1", "105", ""} takes 2 +
// 2 + 4 + 1 = 9 bytes. No string may exceed 255 bytes, because the size is cut to its low 8 bits.
Bytes SampleOf(std::initializer_list<std::string_view> strings) {
  Bytes bytes;
  for (const std::string_view string : strings) {
    bytes.push_back(static_cast<uint8_t>(string.size()));
    for (const char character : string) bytes.push_back(character);
  }
  return bytes;
}

// Packs the four bytes in memory order, so a BGRA pixel reads as blue, green, red, alpha:
// 0xccffccff is an opaque pale green.
uint32_t PixelAt(WXPixelBufferRef buffer, int x, int y) {
  const uint8_t* pixel = LockedPixels(buffer).Plane().Row(y) + 4 * x;
  return KX_FOURCC(uint32_t{pixel[0]}, pixel[1], pixel[2], pixel[3]);
}

class IPB : public testing::Test {
 protected:
  static void SetUpTestSuite() { KXRegisterVideoDecoder(kType, TestIPBVideoDecoder_CreateInstance); }
  void SetUp() override {
    // Each test has to call Printed exactly once, even if it ignores the text: GoogleTest aborts
    // when a capture starts while an earlier one is still open.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }

  // Ends the capture. Windows writes a carriage return before each line feed.
  static std::string Printed() {
    // Standard output comes first in the result, whatever order the two streams were written in.
    std::string text = testing::internal::GetCapturedStdout();
    text += testing::internal::GetCapturedStderr();
    std::erase(text, '\r');
    return text;
  }

  const Ref<ZDFormatDescriptionRef> format_ = MakeFormat(kType, {320, 240});
};

TEST_F(IPB, ThePictureAndTheLogShowWhetherThePredictionHolds) {
  DecodeSession client(format_, WithPixelFormat(kWXPixelFormat_BGRA));
  const auto hidden = MakeSampleOf(format_, SampleOf({"I", "1", "105", ""}));
  Set(MutableSampleAttachments(hidden), kZDSampleAttachmentKey_DoNotDisplay, true);
  client.Decode(hidden.Get());
  // The last string names the picture that this one expects to be predicted from. I1 was decoded
  // last, not I2, so the frame still gives a picture, but one marked as bad.
  client.Decode(SampleOf({"P", "4", "7", "I2"}));
  EXPECT_EQ(Printed(),
            "TestIPB: decoding I1 (display #105) (catchup only)\n"
            "<MXError errmsg=\"IPB: Incorrect sequence for P4 (display #7) intended [I2], actual [I1]\" />\n");

  // The frame marked as not to be displayed is still delivered with a picture, so it is output 0.
  const auto outputs = client.Finish();
  const WXPixelBufferRef good = outputs.at(0).image;
  EXPECT_EQ(PixelAt(good, 319, 239), 0xccffccffu);
  EXPECT_EQ(PixelAt(good, 15, 135), 0xcc6600ffu) << "the bar";
  EXPECT_EQ(PixelAt(good, 18, 10), 0x0066ccffu) << "the top of the I";
  EXPECT_EQ(PixelAt(good, 18, 18), 0xccffccffu) << "beside its stem";
  EXPECT_EQ(ToNumber<int>(AttachmentOf(good, "DisplayNumber"_bq)), 105);
  EXPECT_FALSE(AttachmentOf(good, "BadPrediction"_bq));

  const WXPixelBufferRef bad = outputs.at(1).image;
  EXPECT_EQ(PixelAt(bad, 319, 239), 0x3333ffffu);
  EXPECT_EQ(PixelAt(bad, 10, 10), 0x000000ffu);
  EXPECT_TRUE(IsTrue(AttachmentOf(bad, "BadPrediction"_bq)));
}

TEST_F(IPB, ABadSampleGivesNoPictureAndLeavesTheModelAlone) {
  DecodeSession client(format_);
  client.Decode(SampleOf({"I", "1", "1", ""}));
  const Bytes next = SampleOf({"P", "2", "2", "I1"});
  // The sample has 9 bytes, so this sends 9 incomplete ones, from empty to one byte short.
  for (size_t length = 0; length < next.size(); ++length) client.Decode(std::span(next).first(length));
  client.Decode(SampleOf({"X", "2", "2", ""}));
  client.Decode(SampleOf({"IP", "2", "2", ""}));
  client.Decode(next);
  Printed();

  const auto outputs = client.Finish();
  // The good first and last samples, the X and IP samples and the 9 prefixes make 13 outputs; the
  // 11 between the ends are the failures.
  ASSERT_EQ(outputs.size(), next.size() + 4);
  for (const DecodedOutput& output : std::span(outputs).subspan(1, outputs.size() - 2)) {
    EXPECT_EQ(output.status, KXErrorVideoDecoderBadData);
    EXPECT_FALSE(output.image);
  }
  EXPECT_EQ(ToNumber<int>(AttachmentOf(outputs.back().image, "DecodeNumber"_bq)), 2);
  // The last sample expects I1. Had any failed sample replaced the remembered picture, this
  // attachment would be present.
  EXPECT_FALSE(AttachmentOf(outputs.back().image, "BadPrediction"_bq));
}

TEST_F(IPB, LongChainsAreCutAndLongTextIsClipped) {
  DecodeSession client(MakeFormat(kType, {21, 13}));
  const std::string longest(255, '\xfe');
  // 255 is the longest text a length byte can announce, so "P" joined to this number is already
  // one byte too long for such a string.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.Decode(SampleOf({"P", longest, "123456789", longest})), KXSuccess);
  Printed();

  ipb::FrameStrings strings;
  // The 400 characters are cut at 255, which is 63 whole "P1->" and the three characters "P1-".
  // Appending the full string to itself must then change nothing.
  for (int i = 0; i < 100; ++i) IPB_AppendCStr(strings.type, "P1->");
  IPB_AppendStr(strings.type, strings.type);
  EXPECT_EQ(ipb::View(strings.type).size(), 255u);
  EXPECT_TRUE(ipb::View(strings.type).ends_with("->P1-"));
  EXPECT_EQ(strings.decodeNumber[0], 0);
}

TEST_F(IPB, TheLongerOfTheTwoDelaysApplies) {
  const ScopedPreference preference("KESTRIX_IPBDECODER_FRAMEDELAYINMS", "5");
  DecodeSession client(format_);
  const auto start = std::chrono::steady_clock::now();
  // The 20 ms exceed the preference of 5 ms and win. 4294968 ms are 4294968000 microseconds, 704
  // above 2^32; wrapped to 32 bits that is less than 5 ms, which agrees with the second delay in
  // the log.
  for (const int32_t delay : {20, 4294968}) {
    const auto sample = MakeSampleOf(format_, SampleOf({"I", "1", "1", ""}));
    ZDSampleBufferSetAttachment(sample, "IPBFrameDelay"_bq, MakeNumber(delay));
    client.Decode(sample.Get());
  }
  EXPECT_EQ(Printed(),
            "TestIPB: setting delay of 5 ms before sending decoded frames\n"
            "TestIPB: decoding I1 (display #1) (delayed 20 ms)\nTestIPB: decoding I1 (display #1) (delayed 5 ms)\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace kestrix::test
