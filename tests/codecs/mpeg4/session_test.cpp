/*
 * Runs the decoder through its session interface, from the descriptor atom in a format description
 * to the pixels and status in the output callback. A default set of descriptor fields is altered
 * one at a time to provoke refusals, and flat grey samples make the expected images easy to
 * compute. The last test drops below the session and checks when a decoder context is reused.
 */
#include <gtest/gtest.h>

#include "codecs/mpeg4/es_descriptor.h"
#include "tests/codecs/mpeg4/streams.h"
#include "tests/support/sessions.h"

namespace kestrix::mpeg4::test {
namespace {

using namespace kestrix::test;

// Neither side is a multiple of 16, so six macroblocks are coded as 48x32 and only the 42x20 part
// is compared.
constexpr ZDVideoDimensions kSize = {42, 20};
// Expected where the MPEG-4 stream itself is refused. A faulty or absent descriptor atom gives
// KXErrorVideoDecoderBadData instead.
constexpr KXStatus kBadData = -8969;

// The size is counted from the payload, so nested descriptors stay consistent when a field is
// altered. It must stay below 128, since the top bit of a size byte announces another one.
// sizePrefix can add such leading bytes.
Bits Descriptor(int tag, const Bits& payload, const Bits& sizePrefix = "") {
  return U(8, tag) + sizePrefix + U(8, static_cast<uint32_t>(ToBytes(payload).size())) + payload;
}

struct Esds {
  Bytes ToAtom() const {
    const Bits config = U(16, 0x2011) + U(24, 1000) + U(32, 2000) + U(32, 3000) + Descriptor(5, info) + afterInfo;
    return ToBytes(U(32, 0) +
                   Descriptor(3, U(16, 1) + flags + Descriptor(4, config) + Descriptor(6, U(8, 2)), sizePrefix));
  }

  Bits info = LayerHeader();
  Bits flags = U(8, 0);  // With the fields that they announce.
  Bits sizePrefix;
  Bits afterInfo;
};

Ref<ZDFormatDescriptionRef> FormatOf(const Esds& esds = {}, ZDVideoDimensions size = kSize) {
  return MakeFormat(kKXCodecType_MPEG4, size, AtomExtensions("esds"_bq, esds.ToAtom()));
}

Bytes GreySample(int difference) { return ToBytes(Stuffed(IntraVop() + FlatMacroblocks(6, difference))); }

Bytes GreyImage(uint8_t luma) {
  // Two bytes per pixel in the order chroma, luma, so luma takes the odd bytes and the even ones
  // stay at neutral 128.
  Bytes image(2 * kSize.width * kSize.height, 128);
  for (size_t i = 1; i < image.size(); i += 2) image[i] = luma;
  return image;
}

TEST(Mpeg4Descriptors, OptionalFieldsAndLongSizesAreRead) {
  const Bytes atom =
      Esds{.flags = "11100000" + U(16, 7) + U(24, 0x026162) + U(16, 9), .sizePrefix = U(24, 0x808080)}.ToAtom();
  const auto record = MPEG4VideoDecoder_ReadESDescriptor(atom);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->avgBitrate, 3000u);
  EXPECT_EQ(record->predefined, 2);
  EXPECT_TRUE(std::ranges::equal(record->decoderSpecificInfo, ToBytes(LayerHeader())));
  // Each atom that is cut short must be refused, even when only the last byte is absent.
  for (size_t size = 0; size < atom.size(); ++size)
    EXPECT_FALSE(MPEG4VideoDecoder_ReadESDescriptor(Bytes(atom.begin(), atom.begin() + size))) << size;
}

TEST(Mpeg4Session, RefusesWhatItCannotOpen) {
  // Among the cases, a text length of 200 runs past the data, a size takes five bytes, and a
  // height of 65568 would pass as 32 if it were cut to 16 bits.
  const std::pair<Ref<ZDFormatDescriptionRef>, KXStatus> kCases[] = {
      {MakeFormat(kKXCodecType_MPEG4, kSize), KXErrorVideoDecoderBadData},
      {FormatOf({.flags = "01000000" + U(8, 200)}), KXErrorVideoDecoderBadData},
      {FormatOf({.sizePrefix = U(32, 0x80808080)}), KXErrorVideoDecoderBadData},
      {FormatOf({.afterInfo = Descriptor(0x14, U(8, 1))}), KXErrorVideoDecoderBadData},
      {FormatOf({.info = LayerHeader({.tools = "1 1 0 0 0"})}), kBadData},
      {FormatOf({.info = ""}), kBadData},
      {FormatOf({}, {0, 32}), KXErrorParameter},
      {FormatOf({}, {48, 65536 + 32}), KXErrorParameter},
  };
  for (const auto& [format, status] : kCases) EXPECT_EQ(DecodeSession(format).creationStatus, status);
}

TEST(Mpeg4Session, TakesTheSecondOfSeveralAtoms) {
  const auto statusWith = [](const Boxed& atoms) {
    const auto extensions = MakeDictionary(
        {{kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms, MakeDictionary({{"esds"_bq, atoms}})}});
    return DecodeSession(MakeFormat(kKXCodecType_MPEG4, kSize, extensions)).creationStatus;
  };
  const auto good = MakeData(Esds{}.ToAtom());
  // The empty first entry must not matter, while a good atom that is alone in its array is not
  // used.
  EXPECT_EQ(statusWith(MakeArray({MakeData({}), good})), KXSuccess);
  EXPECT_EQ(statusWith(MakeArray({good})), KXErrorVideoDecoderBadData);
}

TEST(Mpeg4Session, EverySampleGetsOneCallbackAndABadOneDoesNoLastingHarm) {
  Bytes truncated = GreySample(50);
  truncated.resize(truncated.size() / 2);
  DecodeSession decoder(FormatOf());
  // Differences of 127 and -128 give samples of 255 and 0, which the output tables limit to 254
  // and 1. The intra sample after the two bad ones needs no earlier picture, and the uncoded VOP
  // repeats it.
  const Bytes samples[] = {GreySample(127), truncated, {1, 2, 3}, GreySample(-128), ToBytes(kUncodedVop)};
  const Bytes images[] = {GreyImage(254), {}, {}, GreyImage(1), GreyImage(1)};
  for (size_t i = 0; i < std::size(samples); ++i) {
    const KXStatus status = images[i].empty() ? kBadData : KXSuccess;
    EXPECT_EQ(decoder.Decode(samples[i]), status);
    const std::vector<DecodedOutput> outputs = decoder.TakeOutputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].status, status);
    EXPECT_EQ(outputs[0].image ? VisibleBytes(outputs[0].image) : Bytes{}, images[i]);
    if (!outputs[0].image) continue;
    EXPECT_TRUE(BQEqual(AttachmentOf(outputs[0].image, kWXImageBufferChromaSubsamplingKey),
                        kWXImageBufferChromaSubsampling_420));
  }
}

TEST(Mpeg4Session, AFullRangeStreamComesOutInVideoRange) {
  DecodeSession decoder(
      FormatOf({.info = Header(kVisualObjectStartCode, "0 0001 1 101 1 0") + Header(0) + LayerHeader()}));
  // Shows the starting picture. It must be black as full range has it, which is 0 and comes out as
  // 16, whereas a stored 16 would come out brighter.
  ASSERT_EQ(decoder.Decode(ToBytes(kUncodedVop)), KXSuccess);
  ASSERT_EQ(decoder.Decode(GreySample(127)), KXSuccess);
  EXPECT_EQ(VisibleBytes(decoder.Outputs()[0].image), GreyImage(16));
  EXPECT_EQ(VisibleBytes(decoder.Outputs()[1].image), GreyImage(235));
}

TEST(Mpeg4Session, SurvivesEveryAllocationFailure) {
  // Format and sample are made outside the callback, so the failures strike only the session and
  // its decoding.
  const auto format = FormatOf();
  const auto sample = MakeSampleOf(format, GreySample(10));
  ForEachAllocationFailure([&] {
    DecodeSession decoder(format);
    if (!decoder.session) return;
    const KXStatus status = decoder.Decode(sample);
    // From here on allocations succeed, so the same session must recover and decode the sample
    // that may just have failed.
    const ReliableAllocations reliable;
    EXPECT_TRUE(status == KXSuccess || AllocationHasFailed());
    ASSERT_EQ(decoder.Decode(sample), KXSuccess);
    EXPECT_EQ(VisibleBytes(decoder.Outputs().back().image), GreyImage(138));
  });
}

TEST(Mpeg4Core, AContextOfTheSameSizeIsKeptWithItsPicture) {
  std::unique_ptr<MPEG4DecoderContext> core;
  const auto greyAfterOpening = [&](int width) {
    EXPECT_EQ(MPEG4Core_Create(core, width, 32, {}), Status::kOk);
    EXPECT_EQ(MPEG4Core_ParseConfiguration(*core, ToBytes(LayerHeader())), Status::kOk);
    return *core->outputFrame->planes[kY].Sample(0, 0);
  };
  EXPECT_EQ(greyAfterOpening(48), 16);
  ASSERT_EQ(MPEG4Core_DecodeFrame(*core, GreySample(10)), Status::kOk);
  EXPECT_EQ(greyAfterOpening(48), 138);
  // A width of 47 needs as many macroblocks as 48, yet it still gets a new context that starts
  // from black.
  EXPECT_EQ(greyAfterOpening(47), 16);
}

}  // namespace
}  // namespace kestrix::mpeg4::test
