/*
 * Feeds hand-written bit strings to the header parsers and checks what is accepted, what is
 * refused and what state survives a refusal. Configuration tests parse into a fresh context, while
 * sample tests use a decoder that already has a layer, so a later plain VOP reveals whether the
 * old layer and picture are intact. The expected grey comes from six flat macroblocks, which fill
 * the 48x32 picture.
 */
#include <gtest/gtest.h>

#include "tests/codecs/mpeg4/streams.h"

namespace kestrix::mpeg4::test {
namespace {

// Naming version 2 changes the layout of the later fields: the sprite field grows to two bits and
// a quarter-sample flag follows the quantiser type. Layers with this identity therefore need
// longer tools and rest strings.
const Bits kVersion2 = "00000001 1 0010 001";
const Bits kUserData = Header(kUserDataStartCode) + U(32, 0x61626364);
const Bits kGov = Header(kGroupOfVopStartCode, "00000 000000 1 000000 0 0");
// A DC difference of 10 on the initial prediction of 128 gives the 138 expected in kGrey.
const Bits kGreyVop = IntraVop() + FlatMacroblocks(6, 10);
const std::vector<int> kGrey(6, 138);

Bits VisualObjectHeader(const Bits& fields) { return Header(kVisualObjectStartCode, fields) + Header(0); }

Status Configure(const Bits& bits) {
  MPEG4DecoderContext context(48, 32, {});
  return MPEG4Core_ParseConfiguration(context, ToBytes(bits));
}

TEST(Mpeg4Headers, ARefusedLayerFailsTheConfigurationOrItsSampleAndLeavesTheOldLayer) {
  const std::pair<const char*, Layer> kRefused[] = {
      {"fine granularity", {.identity = "00010010 0"}},
      {"version 3", {.identity = "00000001 1 0011 001", .tools = "0 1 00 0 0 0", .rest = "1 0 0 00 0"}},
      {"binary only", {.shape = "10"}},
      {"grayscale", {.shape = "11"}},
      {"interlaced", {.tools = "1 1 0 0 0"}},
      {"overlapped motion", {.tools = "0 0 0 0 0"}},
      {"static sprite", {.tools = "0 1 1 0 0"}},
      {"not 8 bits", {.tools = "0 1 0 1 0"}},
      {"MPEG quantisation", {.tools = "0 1 0 0 1"}},
      {"scalable", {.rest = "1 0 10 1"}},
      {"global motion", {.identity = kVersion2, .tools = "0 1 10 0 0 0", .rest = "1 0 0 00 0"}},
      {"shape-adaptive DCT", {.identity = kVersion2, .shape = "01", .tools = "0 1 00 0 0 0 0", .rest = "1 0 0 00 0"}},
      {"quarter sample", {.identity = kVersion2, .tools = "0 1 00 0 0 1", .rest = "1 0 0 00 0"}},
      {"NEWPRED", {.identity = kVersion2, .tools = "0 1 00 0 0 0", .rest = "1 0 0 10 0"}},
      {"reduced resolution", {.identity = kVersion2, .tools = "0 1 00 0 0 0", .rest = "1 0 0 01 0"}},
  };
  // The version 2 layout with its optional tools off must pass. This shows that the refusals below
  // come from the changed field and not from a misaligned bit string.
  EXPECT_EQ(Configure(LayerHeader({.identity = kVersion2, .tools = "0 1 00 0 0 0", .rest = "1 0 0 00 0"})),
            Status::kOk);
  for (const auto& [name, layer] : kRefused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Configure(LayerHeader(layer)), Status::kBadData);
    // A new decoder for each case keeps an earlier refusal from influencing the next. The bad
    // layer makes the whole sample fail, and the same VOP on its own must then still decode with
    // the layer the decoder began with.
    Decoder decoder;
    EXPECT_EQ(decoder.Decode(LayerHeader(layer) + kGreyVop), Status::kBadData);
    EXPECT_EQ(decoder.Decode(kGreyVop), Status::kOk);
    EXPECT_EQ(decoder.Greys(), kGrey);
  }
}

TEST(Mpeg4Headers, AConfigurationNeedsALayerOfAnAcceptableVideoObject) {
  const auto colours = [](int primaries, int transfer, int matrix) {
    return "0 0001 1 101 0 1" + U(8, primaries) + U(8, transfer) + U(8, matrix);
  };
  // Values 8, 10 and 7 for primaries, transfer and matrix are accepted, and 9, 11 and 8 are
  // refused. The list below also covers primaries 0 and 3, a reserved video format and object
  // types other than video.
  EXPECT_EQ(Configure(VisualObjectHeader(colours(8, 10, 7)) + LayerHeader()), Status::kOk);
  for (const Bits& fields : {colours(0, 1, 1), colours(3, 1, 1), colours(9, 1, 1), colours(1, 11, 1), colours(1, 1, 8),
                             Bits("0 0001 1 110 0 0"), Bits("0 0010 0"), Bits("0 0011")})
    EXPECT_EQ(Configure(VisualObjectHeader(fields) + LayerHeader()), Status::kBadData) << fields;
  EXPECT_EQ(Configure(""), Status::kBadData);
  // A visual object and a group header do not make a configuration as long as no layer follows.
  EXPECT_EQ(Configure(VisualObjectHeader("0 0001 0") + kGov), Status::kBadData);
}

TEST(Mpeg4Headers, AShortHeaderStreamIsRefusedFromThenOn) {
  const Bits shortHeader = VisualObjectHeader("0 0001 0") + U(22, 0x20) + U(26, 0x8000);
  EXPECT_EQ(Configure(shortHeader + LayerHeader()), Status::kBadData);
  Decoder decoder;
  EXPECT_EQ(decoder.Decode(shortHeader), Status::kBadData);
  // Unlike a refused layer, a short header leaves a lasting mark on the context: even a VOP that
  // would otherwise decode is now refused.
  EXPECT_EQ(decoder.Decode(kGreyVop), Status::kBadData);
}

TEST(Mpeg4Headers, InBandHeadersComeInOrderWithAnyAmountOfUserData) {
  const Bits users = kUserData + kUserData;
  const Bits headers = users + Header(kVisualObjectSequenceStartCode) + U(8, 3) + users +
                       Header(kVisualObjectStartCode, "1 0001 001 0001 0") + users + Header(5) + LayerHeader() + users +
                       kGov + users;
  // The decoder begins with a partitioned layer, so the unpartitioned VOP below can only be read
  // properly once the in-band layer has replaced it.
  Decoder decoder({.rest = kPartitioned});
  EXPECT_EQ(decoder.Decode(headers + kGreyVop), Status::kOk);
  EXPECT_EQ(decoder.vopHeader.profileAndLevel, 3);
  EXPECT_EQ(decoder.vopHeader.visualObject.video_object_id, 5);
  EXPECT_EQ(Configure(headers), Status::kOk);

  // A group header may stand alone in a sample, but a layer without a VOP may not, nor may a layer
  // come after a group header. The picture survives both refusals.
  EXPECT_EQ(decoder.Decode(kGov), Status::kOk);
  EXPECT_EQ(decoder.Decode(LayerHeader()), Status::kBadData);
  EXPECT_EQ(decoder.Decode(kGov + LayerHeader() + kGreyVop), Status::kBadData);
  EXPECT_EQ(decoder.Greys(), kGrey);
}

TEST(Mpeg4Headers, OptionalLayerFieldsAndTheLengthOfTheTimeIncrement) {
  // The increment needs enough bits for resolution - 1, and at least one. 1024 needs 10 bits for
  // 1023, while 1025 needs 11 for 1024.
  for (const auto& [resolution, bits] : {std::pair{0, 1}, {1, 1}, {2, 1}, {1024, 10}, {1025, 11}, {30000, 15}}) {
    Reader reader("0 00000001 0 1111" + U(8, 40) + U(8, 33) + "1 01 1 1" + Repeat(79, "1") + "00 1" +
                  U(16, resolution) + "1 1" + U(bits, 1) + "1" + U(13, 176) + "1" + U(13, 144) + "1 0 1 0 0 0 1 0 0 0");
    MPEG4VopHeader header{};
    ASSERT_EQ(MPEG4Core_ParseVOL(reader, header), Status::kOk);
    EXPECT_EQ(header.layer.timeIncrementBits, bits);
    EXPECT_EQ(header.layer.par_height, 33);
    // The height is read after the fixed increment, so an increment of the wrong length would
    // shift the bits and spoil this value.
    EXPECT_EQ(header.layer.video_object_layer_height, 144);
  }
}

TEST(Mpeg4Headers, ARefusedVopChangesNothing) {
  const Bits skipped = Repeat(6, "1");
  Decoder decoder;
  ASSERT_EQ(decoder.Decode(kGreyVop), Status::kOk);
  // This is a B-VOP, and the next one is a P-VOP with a forward code of 0. The skipped macroblocks
  // after them copy the reference, so they show that neither refusal disturbed it.
  EXPECT_EQ(decoder.Decode(Header(kVopStartCode) + "10 0 1 00000 1 1 000 00010 001 001" + skipped), Status::kBadData);
  EXPECT_EQ(decoder.Decode(Header(kVopStartCode) + "01 0 1 00000 1 1 0 000 00010 000" + skipped), Status::kBadData);
  EXPECT_EQ(decoder.Decode(PredictedVop() + skipped), Status::kOk);
  EXPECT_EQ(decoder.Greys(), kGrey);

  // A layer with binary shape is accepted when the decoder is set up. Its coded VOPs are refused,
  // but an uncoded one passes because there are no macroblocks to read.
  Decoder shaped({.shape = "01"});
  EXPECT_EQ(shaped.Decode(kGreyVop), Status::kBadData);
  EXPECT_EQ(shaped.Decode(kUncodedVop), Status::kOk);
}

TEST(Mpeg4Headers, ComplexityFiguresDependOnTheLayerAndTheVopType) {
  // Announces opaque, inter_blocks, vlc_bits and halfpel2.
  Decoder decoder({.rest = "0 00  0 100000  0 0100 1  0 0001  0 000010 1  0 0 0"});
  const Bits start = Header(kVopStartCode);
  // An I-VOP carries just opaque and vlc_bits, the latter in 4 bits. The P-VOP below adds
  // inter_blocks and halfpel2, in the order 1, 2, 3, 4. A figure read too many or too few would
  // shift the quantiser and the macroblocks.
  EXPECT_EQ(decoder.Decode(start + "00 0 1 00000 1 1" + U(8, 7) + U(4, 9) + "000 00010" + FlatMacroblocks(6, 10)),
            Status::kOk);
  EXPECT_EQ(
      decoder.Decode(start + "01 0 1 00000 1 1 0" + U(8, 1) + U(4, 2) + U(8, 3) + U(8, 4) + "000 00010 001 111111"),
      Status::kOk);
  const MPEG4VopComplexity& figures = decoder.vopHeader.vopComplexity;
  EXPECT_EQ((Bytes{figures[kOpaque], figures[kVlcBits], figures[kInterBlocks], figures[kHalfpel2]}),
            (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(decoder.Greys(), kGrey);
}

TEST(Mpeg4Headers, SpriteCodes) {
  // A length code comes first, then that many bits, then a marker. A leading 0 bit means negative:
  // 011 in three bits is 3 - 7 = -4, while 100 is 4. Fourteen zeros give -16383.
  Reader warping("00 1  100 011 1  100 100 1  111111111110" + U(14, 0) + "1");
  for (const int value : {0, -4, 4, -16383}) EXPECT_EQ(MPEG4Core_ReadWarpingMvCode(warping), value);

  // Each longer prefix continues where the shorter one ends: five bits reach 16, so six bits start
  // at 17 and -17. The two longest forms are positive only: 511 + 113 = 624 and 1023 + 625 = 1648.
  Reader brightness("0 01111  0 10000  10 011111  10 100000  110 0000000  1110 111111111  1111 1111111111");
  for (const int value : {-1, 1, -17, 17, -112, 624, 1648})
    EXPECT_EQ(MPEG4Core_ReadBrightnessChangeFactor(brightness), value);
}

}  // namespace
}  // namespace kestrix::mpeg4::test
