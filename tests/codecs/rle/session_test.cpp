/*
 * Sends pictures through the Animation encoder and decoder in whole sessions, and gives the
 * decoder hand-written samples as well. RoundTrip encodes pictures in order, decodes the samples
 * with the encoder's own format description, and hands back the sample bytes for tests that check
 * them exactly. Samples after the first are deltas, so order matters: the decoder keeps the last
 * picture and applies the next sample to it.
 */
#include <gtest/gtest.h>

#include <random>

#include "codecs/rle/encoder.h"
#include "tests/support/sessions.h"

namespace kestrix::test {
namespace {

using Bytes = std::vector<uint8_t>;

class Animation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(KXRegisterVideoDecoder(kKXCodecType_Animation, RLEVideoDecoder_CreateInstance), 0);
    ASSERT_EQ(KXRegisterVideoEncoder(kKXCodecType_Animation, RLEVideoEncoder_CreateInstance), 0);
  }

  static Ref<ZDFormatDescriptionRef> Format(int depth, ZDVideoDimensions size) {
    return MakeFormat(kKXCodecType_Animation, size, MakeDictionary({{kZDFormatDescriptionExtension_Depth, depth}}));
  }

  // Encodes the pictures from one reused buffer, checks that they decode to themselves, and gives the samples.
  static std::vector<Bytes> RoundTrip(ZDVideoDimensions size, const std::vector<Bytes>& pictures) {
    EncodeSession encoder(kKXCodecType_Animation, size);
    const auto source = MakePixelBuffer(kWXPixelFormat_ARGB, size);
    for (const Bytes& picture : pictures) {
      // The one buffer is overwritten for each picture, so an encoder that still read it after
      // Encode returned could give the wrong frame; the check below catches one that writes to it.
      SetVisibleBytes(source, picture);
      EXPECT_EQ(encoder.Encode(source), 0);
      EXPECT_TRUE(VisibleBytes(source) == picture);
    }

    std::vector<Bytes> samples;
    const std::vector<EncodedOutput> coded = encoder.Finish();
    DecodeSession decoder(ZDSampleBufferGetFormatDescription(coded.at(0).sample));
    for (const EncodedOutput& output : coded) {
      EXPECT_EQ(IsTrue(Get(SampleAttachments(output.sample), kZDSampleAttachmentKey_NotSync)), output.frame > 0);
      EXPECT_EQ(decoder.Decode(output.sample), 0);
      samples.emplace_back(SampleBytes(output.sample).begin(), SampleBytes(output.sample).end());
    }
    const std::vector<DecodedOutput> decoded = decoder.Finish();
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_TRUE(VisibleBytes(decoded.at(i).image) == pictures[i]) << "frame " << i;
    return samples;
  }
};

TEST_F(Animation, SamplesHaveTheFormatsBytes) {
  EXPECT_EQ(RoundTrip({2, 1}, {{1, 2, 3, 4, 5, 6, 7, 8}})[0],
            (Bytes{0x40, 0, 0, 0x1A, 0, 8, 0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0}));
  EXPECT_EQ(RoundTrip({2, 1}, {{1, 2, 3, 4, 1, 2, 3, 4}})[0],
            (Bytes{0x40, 0, 0, 0x16, 0, 8, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0xFE, 1, 2, 3, 4, 0xFF, 0}));

  std::vector<Bytes> pictures(4, Bytes(10 * 10 * 4));
  for (const int frame : {1, 2, 3}) pictures[frame][(5 * 10 + 3) * 4] = 9;
  pictures[3][3 * 10 * 4] = pictures[3][6 * 10 * 4] = 7;
  const std::vector<Bytes> samples = RoundTrip({10, 10}, pictures);
  EXPECT_EQ(samples[1], (Bytes{0, 0, 0, 22, 0, 8, 0, 5, 0, 0, 0, 1, 0, 0, 4, 1, 9, 0, 0, 0, 0xFF, 0}));
  EXPECT_EQ(samples[2], (Bytes{0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(samples[3], (Bytes{0, 0, 0, 33,   0, 8,    0, 3,    0, 0, 0, 4, 0, 0, 1,    1, 7,
                               0, 0, 0, 0xFF, 1, 0xFF, 1, 0xFF, 1, 1, 7, 0, 0, 0, 0xFF, 0}));
}

TEST_F(Animation, NoiseAtFullSizeAndSparseChangesComeBackExactly) {
  std::minstd_rand random;
  std::vector<Bytes> pictures(1, Bytes(1920 * 1080 * 4));
  for (uint8_t& byte : pictures[0]) byte = static_cast<uint8_t>(random() >> 8);
  pictures.push_back(pictures[0]);
  // A patch starts no later than row 1078 and is under 1200 bytes, so it ends inside the picture.
  for (int patch = 0; patch < 2000; ++patch)
    std::fill_n(&pictures[1][random() % (1920 * 1079 * 4)], random() % 1200, patch);
  // Noise has to be stored as literals of up to 127 pixels, 16 codes for 1920. With skip and end
  // that adds 18 bytes a line to the 8294400 of the pixels, and 15 more for the header and the
  // final zero.
  EXPECT_EQ(RoundTrip({1920, 1080}, pictures)[0].size(), 8313855u);
}

TEST_F(Animation, Depth24IsOpaqueOnBlackAndSkipWordsAreFollowed) {
  DecodeSession decoder(Format(24, {3, 2}));
  // The flagged word leads to byte 6, past the two nines. There header 0 carries no line range,
  // skip 2 passes one pixel, and 0xFE repeats the next colour twice.
  ASSERT_EQ(decoder.Decode(Bytes{0x80, 0, 0, 6, 9, 9, /**/ 0, 0, 0, 0, 0, 0, 2, 0xFE, 1, 2, 3, 0, 0, 0}), 0);
  EXPECT_EQ(VisibleBytes(decoder.Finish().at(0).image),
            (Bytes{255, 0, 0, 0, 255, 1, 2, 3, 255, 1, 2, 3, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}));
}

TEST_F(Animation, ABadSampleGetsOneErrorAndLeavesThePictureAlone) {
  const Bytes bad[] = {
      {0, 0, 0},
      {0x80, 0, 0, 0, 0, 0, 0},                             // a skip word that goes nowhere
      {0x80, 0, 0, 99, 0, 0, 0},                            // or too far
      {0, 0, 0, 0, 0xFF, 0xF0, 0, 0, 0, 0, 0, 1, 0, 0},     // a negative header length
      {0, 0, 0, 0, 0, 8, 0, 2, 0, 0, 0, 1, 0, 0, 1, 0xFF},  // a line below the picture
      {0, 0, 0, 0, 0, 0, 200, 1, 1, 2, 3, 4, 0xFF, 0},      // a skip past the row
      {0, 0, 0, 0, 0, 0, 1, 0x80, 1, 2, 3, 4, 0xFF, 0},     // a run past the row
      {0, 0, 0, 0, 0, 0, 1, 2, 1, 2, 3, 4},                 // cut short
  };
  for (const int depth : {24, 32}) {
    DecodeSession decoder(Format(depth, {2, 2}));
    const Bytes unchanged = {0, 0, 0, 7, 0, 0, 0};
    ASSERT_EQ(decoder.Decode(unchanged), 0);
    const Bytes black = VisibleBytes(decoder.TakeOutputs().at(0).image);
    for (const Bytes& sample : bad) {
      EXPECT_EQ(decoder.Decode(sample), KXErrorVideoDecoderBadData) << "case " << &sample - bad;
      // A sample without changes shows the picture the decoder still holds, so it would reveal
      // pixels that the bad one had written.
      EXPECT_EQ(decoder.Decode(unchanged), 0);
      const std::vector<DecodedOutput> outputs = decoder.TakeOutputs();
      ASSERT_EQ(outputs.size(), 2u);
      EXPECT_TRUE(outputs[0].status == KXErrorVideoDecoderBadData && !outputs[0].image);
      EXPECT_EQ(VisibleBytes(outputs[1].image), black);
    }
  }
}

TEST_F(Animation, RefusesOtherDepthsAndImpossibleSizes) {
  EXPECT_EQ(DecodeSession(Format(0, {2, 2})).creationStatus, KXErrorVideoDecoderBadData);
  EXPECT_EQ(DecodeSession(Format(16, {2, 2})).Decode(Bytes{0, 0, 0, 7, 0, 0, 0}),
            KXErrorVideoDecoderUnsupportedDataFormat);
  // 65538 lines exceed a two-byte line number, and 30000 by 30000 pixels take 3.6 billion bytes,
  // beyond a signed 32-bit size.
  for (const ZDVideoDimensions size : {ZDVideoDimensions{0, 2}, {2, 65538}, {30000, 30000}}) {
    EXPECT_NE(DecodeSession(Format(32, size)).creationStatus, 0);
    EXPECT_NE(EncodeSession(kKXCodecType_Animation, size).creationStatus, 0);
  }
}

}  // namespace
}  // namespace kestrix::test
