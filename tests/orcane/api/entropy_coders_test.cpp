/*
 * Codes the same random pictures once with CAVLC and once with CABAC, decodes both and requires
 * identical output. The seed and the kind decide the content, so two RandomStream objects that
 * differ only in cabac have to carry the same pictures.
 */
#include <gtest/gtest.h>

#include "orcane/api/decoder.h"
#include "tests/orcane/api/random_stream.h"

namespace orcane {
namespace {

std::vector<RandomStream::Bytes> Decode(const RandomStream& stream) {
  constexpr int kWidth = 16 * RandomStream::kWidthInMbs, kHeight = 16 * RandomStream::kHeightInMbs;
  OrcDecoderPtr decoder;
  EXPECT_EQ(OrcApiDecoderCreate(decoder, {{stream.sps}, {stream.pps}, {}}, {.threads = 1}), OrcOk);
  std::vector<RandomStream::Bytes> frames;
  for (size_t i = 0; decoder && i < stream.samples.size(); ++i) {
    RandomStream::Bytes& frame = frames.emplace_back(kWidth * kHeight * 3 / 2);
    const OrcOutputBuffer buffer = {
        .plane0 = {frame.data(), kWidth}, .plane1 = {&frame[kWidth * kHeight], kWidth}, .rows = kHeight};
    OrcOutputInfo info;
    EXPECT_EQ(OrcApiDecodeSample(*decoder, stream.samples[i], {.format = OrcNalFormat::kAnnexB}), OrcOk) << i;
    EXPECT_EQ(OrcApiDecodeAndOutput(*decoder, buffer, info), OrcOk) << i;
    EXPECT_TRUE(info.pictureWritten && !info.concealed) << i;
  }
  return frames;
}

// The two share no code word, so a wrong code or context in either shows as a difference or as a broken slice.
TEST(EntropyCoders, CavlcAndCabacCarryTheSamePictures) {
  for (unsigned seed = 0; seed < 16; ++seed) {
    SCOPED_TRACE(seed);
    // The low two bits of the seed go through the four pairs of 8x8 transform and field coding,
    // and seeds 12 to 15 repeat them without chroma. Seed 5, for one, gives the transform without
    // fields.
    RandomStreamKind kind = {.transform8x8 = (seed & 1) != 0, .fields = (seed & 2) != 0, .monochrome = seed >= 12};
    const auto cavlc = Decode(RandomStream(kind, seed));
    kind.cabac = true;
    EXPECT_TRUE(cavlc == Decode(RandomStream(kind, seed)));
  }
}

}  // namespace
}  // namespace orcane
