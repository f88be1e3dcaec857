// Streams of an independent encoder, against an independent decoder (scripts/fixtures/mpeg4).

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "codecs/mpeg4/es_descriptor.h"
#include "tests/codecs/mpeg4/streams.h"
#include "tests/support/test_data.h"
#include "tools/kxtool/track.h"

namespace kestrix::mpeg4::test {
namespace {

// Used where a picture is compared with the reference, which has no post-filter applied.
constexpr MPEG4CoreOptions kUnfiltered = {.postFilterRequested = false};

// Holds one movie's coded samples and decoder configuration, with the picture that the other
// decoder gives for its last sample. Everything is read in the constructor, so one fixture can
// feed several decoders.
struct Fixture {
  explicit Fixture(const std::string& name) {
    kxtool::InputFile movie(kestrix::test::TestData("mpeg4/" + name + ".mp4"));
    kxtool::InputFile picture(kestrix::test::TestData("mpeg4/" + name + ".yuv"));
    const kxtool::Track track = kxtool::ReadMp4Track(movie);
    // The configuration sits in the movie's esds atom rather than in the samples, so it has to be
    // parsed before the first sample is decoded.
    const auto info = MPEG4VideoDecoder_ReadESDescriptor(track.atoms.at("esds")).value().decoderSpecificInfo;
    layer = {track.width, track.height};
    configuration.assign(info.begin(), info.end());
    for (const kxtool::Sample& sample : track.samples) samples.push_back(movie.Read(sample.offset, sample.size));
    lastPicture = picture.Read(0, picture.size());
  }

  void DecodeAll(Decoder& decoder) const {
    // A failed assertion leaves only this function; the calling test carries on with its own
    // checks.
    for (const Bytes& sample : samples) ASSERT_EQ(MPEG4Core_DecodeFrame(decoder, sample), Status::kOk);
  }

  // The two decoders' inverse transforms round differently, and the differences add up from picture to picture.
  void ExpectLastPictureIn(const Decoder& decoder) const {
    const Bytes picture = decoder.Picture();
    ASSERT_EQ(picture.size(), lastPicture.size());
    double squares = 0;
    int largest = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
      const int difference = std::abs(picture[i] - lastPicture[i]);
      squares += difference * difference;
      largest = std::max(largest, difference);
    }
    // Two limits work together: this one catches a single wrong pixel that the average would hide,
    // and 52 dB keeps the mean squared error below about 0.41.
    EXPECT_LE(largest, 3);
    EXPECT_GE(10 * std::log10(255.0 * 255 * picture.size() / squares), 52);
  }

  Layer layer;
  Bytes configuration;
  std::vector<Bytes> samples;
  Bytes lastPicture;
};

class Mpeg4Fixture : public testing::TestWithParam<const char*> {
 protected:
  void Configure(Decoder& decoder) const {
    ASSERT_EQ(MPEG4Core_ParseConfiguration(decoder, fixture.configuration), Status::kOk);
  }

  const Fixture fixture{GetParam()};
};

TEST_P(Mpeg4Fixture, MatchesTheIndependentDecoderBeforeThePostFilter) {
  Decoder decoder(fixture.layer, kUnfiltered);
  Configure(decoder);
  fixture.DecodeAll(decoder);
  fixture.ExpectLastPictureIn(decoder);
}

TEST_P(Mpeg4Fixture, PostFilterIsAlikeWithBothKernelsAndStaysOutOfThePredictionLoop) {
  // Decoders start with the SSE2 kernels, so only the portable one needs its set replaced, and
  // that before the first sample.
  Decoder sse2(fixture.layer), portable(fixture.layer), unfiltered(fixture.layer, kUnfiltered);
  portable.kernels = &kKernels_C;
  for (Decoder* decoder : {&sse2, &portable, &unfiltered}) {
    Configure(*decoder);
    fixture.DecodeAll(*decoder);
  }
  EXPECT_EQ(sse2.Picture(), portable.Picture());
  // The filter has to change the picture exactly when the average quantiser is 4 or more; below
  // that both pictures must be equal.
  EXPECT_EQ(sse2.Picture() == unfiltered.Picture(), sse2.averageQP < 4);
  // Points the output at the frame that later pictures are predicted from. Equality with the
  // unfiltered decoder shows that the filter wrote its result elsewhere, since filtered references
  // would make the error grow from picture to picture.
  sse2.outputFrame = sse2.currentFrame;
  EXPECT_EQ(sse2.Picture(), unfiltered.Picture());
}

TEST_P(Mpeg4Fixture, EveryTruncatedSampleFailsAndTheNextKeyFrameDecodes) {
  Decoder decoder(fixture.layer, kUnfiltered);
  Configure(decoder);
  // The second sample is cut before any whole one has been decoded, so the decoder has to report
  // bad data with no earlier picture to lean on.
  const std::span<const uint8_t> sample = fixture.samples[1];
  // The last byte may be nothing but stuffing.
  for (size_t size = 0; size + 1 < sample.size(); size += 1 + sample.size() / 200)
    EXPECT_EQ(MPEG4Core_DecodeFrame(decoder, sample.first(size)), Status::kBadData) << size;
  // Decoding the full stream from its start on the same decoder shows that the failed attempts
  // left nothing behind that alters later pictures.
  fixture.DecodeAll(decoder);
  fixture.ExpectLastPictureIn(decoder);
}

// Each value is both the stem of the two fixture files and the suffix of the test name, so it may
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, Mpeg4Fixture,
                         testing::Values("fine", "coarse_packets", "long_vectors", "changing_quantiser", "partitioned"),
                         [](const auto& info) { return info.param; });

// The stream's own layer is refused, so the tool is switched on behind the parser's back.
void ExpectRefusedButDecodable(const std::string& name, void (*switchOn)(Decoder&)) {
  const Fixture fixture(name);
  Decoder decoder(fixture.layer, kUnfiltered);
  // The order matters: parsing fills in the layer before the tool is switched on, so the fields
  // set by hand are not overwritten. Decoding afterwards relies on the refused configuration
  // having left the remaining fields usable.
  EXPECT_EQ(MPEG4Core_ParseConfiguration(decoder, fixture.configuration), Status::kBadData);
  switchOn(decoder);
  fixture.DecodeAll(decoder);
  fixture.ExpectLastPictureIn(decoder);
}

TEST(Mpeg4RefusedTool, QuarterSampleMotion) {
  ExpectRefusedButDecodable("quarter_sample", [](Decoder& decoder) { decoder.vopHeader.layer.quarter_sample = true; });
}

TEST(Mpeg4RefusedTool, MpegQuantisation) {
  ExpectRefusedButDecodable("mpeg_quantisation", [](Decoder& decoder) {
    decoder.vopHeader.layer.quant_type = true;
    // The matrices must equal those that the stream was encoded with. They rise by one per entry,
    // from 8 for intra and 12 for inter, so an entry taken from the wrong place changes the
    // result.
    std::iota(decoder.intraQuantMatrix.begin(), decoder.intraQuantMatrix.end(), 8);
    std::iota(decoder.interQuantMatrix.begin(), decoder.interQuantMatrix.end(), 12);
  });
}

TEST(Mpeg4RefusedTool, GlobalMotion) {
  ExpectRefusedButDecodable("global_motion", [](Decoder& decoder) {
    VideoObjectLayer& layer = decoder.vopHeader.layer;
    layer.sprite_enable = Sprite::kGlobalMotion;
    // Three warping points describe an affine motion of the whole picture, and accuracy code 3
    // means sixteenths of a sample.
    layer.no_of_sprite_warping_points = layer.sprite_warping_accuracy = 3;
  });
}

}  // namespace
}  // namespace kestrix::mpeg4::test
