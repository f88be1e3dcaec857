// Macroblocks, video packets, concealment and the post-filter's memory.

#include <gtest/gtest.h>

#include "tests/codecs/mpeg4/streams.h"

namespace kestrix::mpeg4::test {
namespace {

using Greys = std::vector<int>;

// In a partitioned layer these separate the first partition from the rest of a packet: the DC
// marker in I-VOPs, the motion marker in P-VOPs.
const Bits kDcMarker = U(19, 0x6B001), kMotionMarker = U(17, 0x1F001);
// One bit for each of the six macroblocks, all marked as not coded, so the VOP repeats its
// reference.
const Bits kAllSkipped = PredictedVop() + "111111";

// Starts from a picture of grey 100.
struct Mpeg4Packets : testing::Test {
  void SetUp() override { ASSERT_EQ(decoder.Decode(IntraVop() + FlatMacroblocks(6, -28)), Status::kOk); }

  // After a failure the concealed picture shows only in the VOP that follows.
  void ExpectFailure(const Bits& sample, const Greys& concealed) {
    const Greys before = decoder.Greys();
    EXPECT_EQ(decoder.Decode(sample), Status::kBadData);
    EXPECT_EQ(decoder.Greys(), before);
    EXPECT_EQ(decoder.Decode(LayerHeader() + kAllSkipped), Status::kOk);
    EXPECT_EQ(decoder.Greys(), concealed);
  }

  // Covers macroblocks 0 and 1 only. The four others keep grey 100 from the earlier picture when
  // what follows is concealed.
  const Bits firstPacket = Stuffed(IntraVop() + FlatMacroblocks(2, 10));
  const Greys onlyFirstPacket = {138, 138, 100, 100, 100, 100};
  Decoder decoder;
};

TEST_F(Mpeg4Packets, ALostPacketIsConcealedAndTheSampleSucceeds) {
  // The second packet starts at macroblock 4, so 2 and 3 were lost and keep 100. Prediction starts
  // afresh in a packet, which is why a difference of 20 gives 128 + 20 = 148.
  EXPECT_EQ(decoder.Decode(firstPacket + PacketHeader(4) + FlatMacroblocks(2, 20)), Status::kOk);
  EXPECT_EQ(decoder.Greys(), (Greys{138, 138, 100, 100, 148, 148}));
  EXPECT_EQ(decoder.skippedMBCount, 2u);
}

TEST_F(Mpeg4Packets, APacketThatGoesBackConcealsNothing) {
  // The second packet starts again at macroblock 0 and codes all six, so its values replace the
  // first packet's and nothing counts as skipped.
  EXPECT_EQ(decoder.Decode(firstPacket + PacketHeader(0) + FlatMacroblocks(6, 20)), Status::kOk);
  EXPECT_EQ(decoder.Greys(), Greys(6, 148));
  EXPECT_EQ(decoder.skippedMBCount, 0u);
}

TEST_F(Mpeg4Packets, DamageConcealsItsWholePacketAndAllThatFollows) {
  // A resync marker, macroblock number 2, quantiser 2 and the flag for repeated VOP header fields,
  // up to the VOP type. Each case below appends the type and the fields after it.
  const Bits extension = U(17, 1) + "010 00010 1  0 1 00000 1";
  // In the first case macroblock 2 decodes to 148 before the bad code, and good macroblocks follow
  // it. All four must still come out as 100, because damage condemns the packet from its start.
  const Bits damaged[] = {
      PacketHeader(2) + FlatMacroblocks(1, 20) + "000000 010" + FlatMacroblocks(3, 0),  // mcbpc
      PacketHeader(2) + FlatMacroblocks(3, 20) + "1 0 000001",                          // cbpy
      PacketHeader(2) + "1 0 0011 000000000001" + FlatMacroblocks(4, 0),                // DC size
      PacketHeader(6) + FlatMacroblocks(4, 20),                                         // macroblock_number
      extension + "10 000 001" + FlatMacroblocks(4, 20),                                // a B-VOP
      extension + "01 000 000 1111",                                                    // vop_fcode_forward
      extension + "01 000 001 0 1 11 000000000001 1 111",                               // vector
      extension + "01 000 001 0 000000000 1101 1 111",                                  // predicted mcbpc
      Header(kVopStartCode),
  };
  for (const Bits& rest : damaged) {
    SCOPED_TRACE(rest);
    // Restores the all-100 picture, since the previous case left its two decoded macroblocks at
    // 138.
    SetUp();
    ExpectFailure(firstPacket + rest, onlyFirstPacket);
  }
  // The same extension with a matching I-VOP type is accepted, so the failures above come from
  // what was appended to it.
  EXPECT_EQ(decoder.Decode(firstPacket + extension + "00 000" + FlatMacroblocks(4, 20)), Status::kOk);
}

TEST_F(Mpeg4Packets, APacketCannotMakeAnSVopOfAnotherVop) {
  // The warp of an S-VOP comes from its VOP header, so it is not set up for the skipped macroblocks here.
  decoder.vopHeader.layer.sprite_enable = Sprite::kGlobalMotion;  // Which the layer parser refuses.
  const Bits extension = U(17, 1) + "010 00010 1  0 1 00000 1";
  ExpectFailure(firstPacket + extension + "11 000 001 1111", onlyFirstPacket);
}

TEST_F(Mpeg4Packets, PartitionsNeedTheirMarkerInsideThePicture) {
  const Bits layer = LayerHeader({.rest = kPartitioned});
  // The second macroblock has a difference of 0 because it is predicted from the first and so also
  // becomes 138. Its texture partition codes no coefficients.
  const Bits first = Stuffed(IntraVop() + "1" + FlatDcs(10) + "1" + FlatDcs(0) + kDcMarker + Repeat(2, "0 0011"));
  // Seven macroblocks before the marker are too many for the four still free after macroblock 1.
  // The next case does the same with seven in a picture of six. The pictures are not reset in
  // between, so each later case starts from onlyFirstPacket and must leave it as it is.
  ExpectFailure(layer + first + PacketHeader(2) + Repeat(7, "1" + FlatDcs(0)) + kDcMarker, onlyFirstPacket);
  ExpectFailure(layer + PredictedVop() + "1111111" + kMotionMarker, onlyFirstPacket);
  // Macroblock number 6 is one past the last, which is 5.
  ExpectFailure(layer + Stuffed(PredictedVop() + "11" + kMotionMarker) + PacketHeader(6) + "0 1 1 1" + kMotionMarker,
                onlyFirstPacket);
  ExpectFailure(layer + Header(kVopStartCode) + "11 0 1 00000 1 1 000 00010 001 111111" + kMotionMarker,
                onlyFirstPacket);
  EXPECT_EQ(decoder.Decode(layer + kAllSkipped + kMotionMarker), Status::kOk);
}

TEST_F(Mpeg4Packets, StuffingIsSkipped) {
  EXPECT_EQ(decoder.Decode(IntraVop() + Repeat(2, "000000001") + FlatMacroblocks(6, 10)), Status::kOk);
  // In a P-VOP the stuffing code follows a 0 bit, which says that a macroblock is coded. Neither
  // that bit nor the code may use up one of the six macroblocks.
  EXPECT_EQ(decoder.Decode(PredictedVop() + Repeat(2, "0 000000001") + "111111"), Status::kOk);
  EXPECT_EQ(decoder.Greys(), Greys(6, 138));
}

TEST_F(Mpeg4Packets, DquantStopsAtTheEndsOfTheRange) {
  // Code 01 lowers the quantiser by 2 and 11 raises it by 2. From 1 and from 31 that would leave
  // the range 1 to 31, so six such steps must leave the average where it began.
  for (const auto& [quant, dquant] : {std::pair{1, "01"}, {31, "11"}}) {
    EXPECT_EQ(decoder.Decode(IntraVop(quant) + Repeat(6, "0001 0 0011" + (dquant + FlatDcs(0)))), Status::kOk);
    EXPECT_EQ(decoder.averageQP, quant);
  }
}

TEST(Mpeg4Macroblocks, TheDcAmongTheAcEventsIsReadOnlyInCodedBlocks) {
  // Block 0 alone is coded, with one last event of level 3 at run 0.
  const Bits cbpy = "0 00010", event = "00010110 0";
  Decoder combined({16, 16}), partitioned({.width = 16, .height = 16, .rest = kPartitioned});
  // Threshold 7 moves the DC into the AC events. Level 3 gives 128 + 3 = 131 in block 0, and the
  // uncoded blocks have no difference of their own, so they take 131 by prediction.
  EXPECT_EQ(combined.Decode(IntraVop(2, 7) + "1" + cbpy + event), Status::kOk);
  EXPECT_EQ(partitioned.Decode(IntraVop(2, 7) + "1" + kDcMarker + cbpy + event), Status::kOk);
  EXPECT_EQ(combined.Greys(), Greys{131});
  EXPECT_EQ(partitioned.Greys(), Greys{131});
}

TEST(Mpeg4Macroblocks, OnlyAPartitionedPVopAppliesTheDcThresholdAfterDquant) {
  // The quantiser goes from 12 to 13, where threshold 1 begins. Differentials are there only when it counts as 12.
  const Bits predicted = Header(kVopStartCode) + "01 0 1 00000 1 1 0 001 01100 001", intraQ = "0 000100";
  Decoder combined({16, 16}), partitioned({.width = 16, .height = 16, .rest = kPartitioned});
  // At quantiser 13 the luma DC scale is 21, and the initial prediction 1024 / 21 rounds to 49.
  // With the difference of 10 the sample is (59 * 21 + 4) / 8 = 155, without it 129.
  const int raised = ((49 + 10) * 21 + 4) / 8, plain = (49 * 21 + 4) / 8;
  EXPECT_EQ(combined.Decode(predicted + intraQ + "0 0011 10" + FlatDcs(10)), Status::kOk);
  EXPECT_EQ(combined.Luma(0, 0), raised);
  EXPECT_EQ(partitioned.Decode(IntraVop(12, 1) + "0001 10" + FlatDcs(10) + kDcMarker + "0 0011"), Status::kOk);
  EXPECT_EQ(partitioned.Luma(0, 0), raised);
  // No differentials are supplied here. The quantiser already counts as 13, so the DC would come
  // from the AC events, and no block is coded.
  EXPECT_EQ(partitioned.Decode(predicted + intraQ + kMotionMarker + "0 0011 10"), Status::kOk);
  EXPECT_EQ(partitioned.Luma(0, 0), plain);
}

TEST(Mpeg4Macroblocks, VectorsWrapAndMayPointFarOutside) {
  Decoder decoder({32, 16});
  // Two separate calls are needed for two greys: the second difference of 10 is added to the left
  // neighbour's 138 and gives 148.
  ASSERT_EQ(decoder.Decode(IntraVop() + FlatMacroblocks(1, 10) + FlatMacroblocks(1, 10)), Status::kOk);
  ASSERT_EQ(decoder.Greys(), (Greys{138, 148}));
  // With vop_fcode_forward 7 the first vector is (2047, 2047), and adding (1, 1) makes the second (-2048, -2048).
  const Bits header = Header(kVopStartCode) + "01 0 1 00000 1 1 0 000 00010 111", inter = "0 1 11";
  EXPECT_EQ(decoder.Decode(header + inter + Repeat(2, "0000000000100 111110") + inter + Repeat(2, "010 000000")),
            Status::kOk);
  // The vectors are in half samples, so the first points about 1023 samples right and down and
  // reads the bottom right edge. The second reads the top left, which swaps the two greys.
  EXPECT_EQ(decoder.Greys(), (Greys{148, 138}));
}

TEST(Mpeg4Macroblocks, AStreamWithoutAKeyFrameStartsFromBlack) {
  for (const Bits& sample : {kUncodedVop, kAllSkipped, PredictedVop(20) + "111111"}) {
    Decoder decoder;
    EXPECT_EQ(decoder.Decode(sample), Status::kOk);
    // Planar layout: 48 * 32 luma samples of 16, then two 24 * 16 chroma planes of 128, which
    // together fill another 48 * 16 bytes.
    Bytes black(48 * 32, 16);
    black.resize(48 * 48, 128);
    EXPECT_EQ(decoder.Picture(), black);
  }
}

TEST(Mpeg4PostFilter, SkippedBlocksKeepTheirFilteredLook) {
  Decoder decoder;
  const auto acrossEdge = [&](int y) {
    Greys row;
    for (int x = 12; x < 20; ++x) row.push_back(decoder.Luma(x, y));
    return row;
  };
  // The step of 6 lies between x = 15 and x = 16. Filtering spreads it over x = 14 to 19.
  const Greys sharp = {128, 128, 128, 128, 134, 134, 134, 134}, smooth = {128, 128, 129, 130, 131, 132, 133, 133};

  // At quantiser 8 a DC level is worth two greys.
  ASSERT_EQ(decoder.Decode(IntraVop(8) + FlatMacroblocks(1, 0) + FlatMacroblocks(5, 3)), Status::kOk);
  EXPECT_EQ(acrossEdge(0), sharp);
  EXPECT_EQ(acrossEdge(31), smooth);
  const Bytes filtered = decoder.Picture();
  EXPECT_EQ(decoder.Decode(kUncodedVop), Status::kOk);
  // An uncoded VOP must repeat the filtered picture, not the unfiltered reference behind it.
  EXPECT_EQ(decoder.Picture(), filtered);

  // An uncoded VOP went block by block, so the blocks left of the edge were remembered before its correction.
  EXPECT_EQ(decoder.Decode(PredictedVop(8) + "111111"), Status::kOk);
  EXPECT_EQ(acrossEdge(31), (Greys{128, 128, 128, 128, 131, 132, 133, 133}));

  // Below quantiser 4 nothing is filtered, and the memory becomes the plain picture.
  EXPECT_EQ(decoder.Decode(PredictedVop(3) + "111111"), Status::kOk);
  EXPECT_EQ(acrossEdge(31), sharp);
  EXPECT_EQ(decoder.Decode(PredictedVop(8) + "111111"), Status::kOk);
  EXPECT_EQ(acrossEdge(31), sharp);
}

TEST(Mpeg4PostFilter, UpToOneSkippedMacroblockInTwentyIsFilteredLikeTheRest) {
  const Bits unchanged = "0 1 11 1 1";
  for (const int skipped : {1, 2}) {
    Decoder decoder({16 * 20, 16});
    ASSERT_EQ(decoder.Decode(IntraVop() + FlatMacroblocks(1, 0) + FlatMacroblocks(19, 6)), Status::kOk);
    // The first macroblock is coded without any change, then come the skipped ones. One in twenty
    // is still filtered, so x = 16 becomes 131. With two, the skipped block keeps the unfiltered
    // 134 remembered from the I-VOP.
    ASSERT_EQ(decoder.Decode(PredictedVop(8) + unchanged + Repeat(skipped, "1") + Repeat(19 - skipped, unchanged)),
              Status::kOk);
    EXPECT_EQ(decoder.Luma(16, 15), skipped == 1 ? 131 : 134);
  }
}

}  // namespace
}  // namespace kestrix::mpeg4::test
