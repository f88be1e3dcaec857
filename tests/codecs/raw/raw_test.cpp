/*
 * Runs the raw encoder and the 2vuy decoder through whole sessions. The suite registers both
 * codecs once, and each test then makes its own sessions, feeds them pictures or bytes, and
 * compares the results. Most inputs count up from 0, so the output values show which source
 * positions were kept, dropped or swapped.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "codecs/raw/yuv422_decoder.h"
#include "tests/support/sessions.h"

namespace kestrix::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t count) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

class Raw : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The codec type is the depth itself. The odd type is registered too, so that a session for it
    // can be created and the refusal comes from the encoder.
    for (const uint32_t type : {24u, 32u, FourCC("odd ")}) KXRegisterVideoEncoder(type, RawVideoEncoder_CreateInstance);
    KXRegisterVideoDecoder(kWXPixelFormat_2vuy, YUV422VideoDecoder_CreateInstance);
  }
};

TEST_F(Raw, TheEncoderWritesRowsWithoutPadding) {
  // From ARGB, 24 bits drop byte 0 of each pixel and keep 1, 2, 3; from BGRA the first pixel's 0,
  // 1, 2 turn round to 2, 1, 0.
  const struct {
    uint32_t depth;
    uint32_t source;
    const char* name;
    Bytes expected;
  } cases[] = {{32, kWXPixelFormat_ARGB, "32ARGB", Counting(16)},
               {24, kWXPixelFormat_ARGB, "24RGB", {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}},
               {24, kWXPixelFormat_BGRA, "24RGB", {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12}}};
  for (const auto& c : cases) {
    EncodeSession client(c.depth, {2, 2});
    const auto picture = MakePixelBuffer(c.source, {2, 2});
    SetVisibleBytes(picture, Counting(16));
    for (int i = 0; i < 2; ++i) client.Encode(picture);

    const auto outputs = client.Finish();
    ASSERT_EQ(outputs.size(), 2u);
    const ZDSampleBufferRef sample = outputs[1].sample;
    const ZDFormatDescriptionRef format = ZDSampleBufferGetFormatDescription(sample);
    EXPECT_EQ(Bytes(SampleBytes(sample).begin(), SampleBytes(sample).end()), c.expected);
    EXPECT_EQ(ZDSampleBufferGetOutputPresentationTimeStamp(sample).value, 1);
    EXPECT_EQ(TextOf(ZDFormatDescriptionGetExtension(format, kZDFormatDescriptionExtension_FormatName)), c.name);
    EXPECT_EQ(format, ZDSampleBufferGetFormatDescription(outputs[0].sample));
  }
}

TEST_F(Raw, TheEncoderRefusesOtherDepthsAndHugePictures) {
  EXPECT_EQ(EncodeSession(32, {65536, 65536}).creationStatus, KXErrorParameter);
  EncodeSession client(FourCC("odd "), {2, 2});
  // Encode accepts the frame, and the refusal arrives as the status of its output.
  EXPECT_EQ(client.Encode(MakePixelBuffer(kWXPixelFormat_ARGB, {2, 2})), KXSuccess);
  ASSERT_EQ(client.Finish().size(), 1u);
  EXPECT_EQ(client.Outputs()[0].status, KXErrorVideoEncoderUnsupportedFormat);
}

TEST_F(Raw, The422DecoderSkipsRowPaddingAndRefusesShortSamples) {
  DecodeSession client(MakeFormat(kWXPixelFormat_2vuy, {2, 2}));
  // Two rows need 4 bytes each. Of 13 bytes each row gets 6, so the second starts at byte 6 and
  // bytes 4 and 5 are padding; 7 and 0 bytes are too few.
  for (const size_t length : {8, 13, 7, 0}) client.Decode(Counting(length));
  const auto outputs = client.Finish();
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(VisibleBytes(outputs[0].image), Counting(8));
  EXPECT_EQ(VisibleBytes(outputs[1].image), (Bytes{0, 1, 2, 3, 6, 7, 8, 9}));
  EXPECT_EQ(outputs[2].status, KXErrorVideoDecoderBadData);
  EXPECT_EQ(outputs[3].status, KXErrorVideoDecoderBadData);
  EXPECT_TRUE(WXPixelBufferIsCompatibleWithAttributes(
      outputs[0].image, MakePixelBufferAttributes({kWXPixelFormat_2vuy}, {2, 2}, 14, 14)));
  EXPECT_EQ(DecodeSession(MakeFormat(kWXPixelFormat_2vuy, {2, 0})).Decode(Counting(8)), KXErrorVideoDecoderBadData);
}

}  // namespace
}  // namespace kestrix::test
