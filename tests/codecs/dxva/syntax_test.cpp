// The parsers and the reference manager by themselves: their limits, and what the accepted streams never reach.

#include <gtest/gtest.h>

#include "codecs/dxva/avc_rbsp.h"
#include "codecs/dxva/rlm.h"
#include "tests/support/h264_builder.h"

namespace kestrix::dxva {
namespace {

using namespace orcane;
using test::Bytes;
using test::H264Builder;
using test::RbspWriter;

// Feeds hand-made input to the bit reader, the parsers of SPS, PPS and slice header, and the
// reference manager, with no decoding session. Parser takes one unit at a time and keeps the
// parsed structures between calls, so a test sends the SPS, then the PPS, then slices. The marking
// tests skip the bitstream: they fill a slice header in memory, push pictures through AVC_RLM, and
// check the released surfaces and the printed messages.
struct Parser {
  void Open(const Bytes& unit) {
    // The bytes stay in a member because the parse runs after Open has returned. A bad NAL header
    // is reported below but does not stop that parse.
    bytes = test::JoinUnits({unit}, 0);
    reader.setBuffer(bytes);
    EXPECT_TRUE(reader.readNalUnitHeader(slice.nal));
  }

  bool Sps(const Bytes& unit) { return Open(unit), reader.parseSeqParameterSet(sps); }
  bool Pps(const Bytes& unit) { return Open(unit), reader.parsePicParameterSet(pps); }
  bool Sets(const H264Builder& builder) { return Sps(test::SpsUnit(builder.sps)) && Pps(test::PpsUnit(builder.pps)); }
  bool Slice(const Bytes& unit, const AVC_Slice* first = nullptr) {
    return Open(unit), reader.parseSliceHeader(slice, first);
  }

  Bytes bytes;
  AVC_RBSP reader;
  AVC_SPS sps;
  AVC_PPS pps;
  AVC_Slice slice;
};

TEST(DxvaReader, RemovesEmulationPreventionBytesWhereverTheyFall) {
  // A 3 after two zeros goes, one after a single zero stays. In 0 0 3 0 3 the count of zeros must
  // restart at the removed byte, or the second 3 would be lost too.
  const Bytes escaped = {0, 0, 3, 1, 0, 0, 3, 0, 3, 0, 0, 3, 3};
  const Bytes plain = {0, 0, 1, 0, 0, 0, 3, 0, 0, 3, /* past the end: */ 0, 0};
  for (size_t lead = 0; lead < 9; ++lead) {
    Bytes bytes = escaped;
    bytes.insert(bytes.begin(), lead, 0xff);
    AVC_RBSP reader;
    reader.setBuffer(bytes);
    for (size_t i = 0; i < lead; ++i) reader.skipBits(8);
    for (const uint8_t expected : plain) EXPECT_EQ(reader.readBits(8), expected) << lead;
    // Removed bytes are not counted, but the two zeros read past the end are: with no lead, 8 x 12
    // = 96 bits.
    EXPECT_EQ(reader.getBitsRead(), 8 * (lead + plain.size()));
  }
}

TEST(DxvaReader, ReadsCodesOfFullLength) {
  Parser parser;
  // UINT32_MAX - 1 plus 1 fills 32 bits, so its code has 31 leading zeros and 63 bits in all.
  // -INT32_MAX maps to the same code number, 2 x (2^31 - 1).
  parser.Open(RbspWriter(0, 6).Ue(65535).Ue(UINT32_MAX - 1).Se(INT32_MAX).Se(-INT32_MAX).Flag(true).Finish());
  EXPECT_EQ(parser.reader.readUE(), 65535u);
  EXPECT_EQ(parser.reader.readUE(), UINT32_MAX - 1);
  EXPECT_EQ(parser.reader.readSE(), INT32_MAX);
  EXPECT_EQ(parser.reader.readSE(), -INT32_MAX);
  EXPECT_TRUE(parser.reader.moreRbspData());
  parser.reader.skipBits(1);
  EXPECT_FALSE(parser.reader.moreRbspData());
  // Beyond the stop bit there are only zeros, so readUE finds no one bit to end its prefix.
  parser.reader.skipBits(1);
  EXPECT_EQ(parser.reader.readUE(), RBSP_new::kInvalidCode);
}

TEST(DxvaParser, ChecksRanges) {
  struct Limit {
    int last;
    int& (*field)(H264Builder&, OrcSliceHeader&);
  };
#define FIELD(member) []([[maybe_unused]] H264Builder& b, [[maybe_unused]] OrcSliceHeader& h) -> int& { return member; }
  // Each row has the greatest accepted value; one more must fail. pic_init_qp_minus26 ends at 25
  // since 26 + 25 = 51, the highest QP. The row for a modification's value first sets count to 1,
  // without which the value would not be coded.
  const Limit limits[] = {
      {12, FIELD(b.sps.log2_max_frame_num_minus4)},
      {12, FIELD(b.sps.log2_max_pic_order_cnt_lsb_minus4)},
      {2, FIELD(b.sps.pic_order_cnt_type)},
      {15, FIELD(b.sps.num_ref_frames)},
      {25, FIELD(b.pps.pic_init_qp_minus26)},
      {12, FIELD(b.pps.chroma_qp_index_offset)},
      {2, FIELD(b.pps.weighted_bipred_idc)},
      {0, FIELD(b.pps.seq_parameter_set_id)},
      {0, FIELD(h.pic_parameter_set_id)},
      {0, FIELD(h.first_mb_in_slice)},
      {7, FIELD(h.slice_type)},
      {15, FIELD(h.num_ref_idx_active_minus1[0])},
      {1, FIELD(h.modifications[0].count)},
      {15, FIELD((h.modifications[0].count = 1, h.modifications[0].operations[0].value))},
      {11, FIELD(h.slice_qp_delta)},
      {2, FIELD(h.disable_deblocking_filter_idc)},
      {6, FIELD(h.slice_alpha_c0_offset_div2)},
  };
#undef FIELD
  for (const Limit& limit : limits) {
    for (const int excess : {0, 1}) {
      H264Builder builder(4, 4);
      OrcSliceHeader header = H264Builder::Header(kSliceP, 1, 2);
      limit.field(builder, header) = limit.last + excess;
      Parser parser;
      EXPECT_EQ(parser.Sets(builder) && parser.Slice(builder.Slice(header, 0)), excess == 0) << &limit - limits;
    }
  }
}

TEST(DxvaParser, BoundsLaterSlicesByThePictureAlone) {
  H264Builder builder(128, 68);
  Parser parser;
  OrcSliceHeader header = H264Builder::Idr();
  ASSERT_TRUE(parser.Sets(builder) && parser.Slice(builder.Slice(header, 0)));
  const AVC_Slice first = parser.slice;
  // 128 x 68 = 8704 macroblocks, so 8703 is the last address. Only a slice compared with `first`
  // may start beyond 0.
  header.first_mb_in_slice = 8703;
  EXPECT_TRUE(parser.Slice(builder.Slice(header, 0), &first));
  ++header.idr_pic_id;
  EXPECT_FALSE(parser.Slice(builder.Slice(header, 0), &first));
  --header.idr_pic_id, ++header.first_mb_in_slice;
  EXPECT_FALSE(parser.Slice(builder.Slice(header, 0), &first));
}

TEST(DxvaParser, IgnoresTheDefaultOfAnUnusedListAndTakesFourteenOperations) {
  Parser parser;
  ASSERT_TRUE(parser.Sets(H264Builder(4, 4)));
  // 20 is above the 15 that list 0 may have, but a P slice has no list 1, so its header must still
  // be accepted.
  parser.pps.num_ref_idx_active_minus1[1] = 20;
  for (const int count : {14, 15}) {
    RbspWriter out(1, kNalSlice);
    out.Ue(0).Ue(kSliceP).Ue(0).U(4, 1).U(8, 2).U(2, 0).Flag(true);
    for (int i = 0; i < count; ++i) out.Ue(kMmcoUnmarkShortTerm).Ue(i);
    EXPECT_EQ(parser.Slice(out.Ue(kMmcoEnd).Se(0).Ue(1).Finish()), count == 14);
  }
}

TEST(DxvaParser, ReadsWeightsMatricesAndSliceGroups) {
  H264Builder builder(4, 4);
  builder.pps.weighted_bipred_idc = 1;
  OrcSliceHeader header = H264Builder::Header(kSliceB, 1, 2, kFrame, 2);
  header.weights.luma_log2_weight_denom = 5;
  // This reference codes chroma weights but no luma weight, so luma defaults to 1 << 5 = 32. The
  // arrays hold luma, Cb, Cr: weight 8 is for Cr, offset -1 for Cb.
  header.weights.refs[1][1] = {false, true, {0, 7, 8}, {0, -1, -2}};
  header.slice_qp_delta = -3;
  Parser parser;
  ASSERT_TRUE(parser.Sets(builder) && parser.Slice(builder.Slice(header, 0)));
  const AVC_PredWeightTable::Weights& weights = parser.slice.header.weights.lists[1][1];
  EXPECT_EQ(std::tuple(weights.luma_weight, weights.chroma_weight[1], weights.chroma_offset[0]), std::tuple(32, 8, -1));
  EXPECT_EQ(parser.slice.header.slice_qp_delta, -3);

  // Two slice groups with the given map, then a default list and one of 10s, then second_chroma_qp_index_offset.
  const auto pps = [](std::initializer_list<int> map) {
    RbspWriter out(3, kNalPps);
    out.Ue(0).Ue(0).U(2, 0).Ue(1);
    for (const int value : map) out.Ue(value);
    out.Ue(0).Ue(0).U(3, 0).Se(0).Se(0).Se(0).U(3, 0).Flag(false).Flag(true);
    // Scales start from 8. A delta of -8 gives 0 at the first entry, which selects the default
    // list; 2 gives 10, and -10 then gives 0, which repeats 10 to the end.
    return out.Flag(true).Se(-8).Flag(true).Se(2).Se(-10).U(4, 0).Se(-5).Finish();
  };
  // The picture has 4 x 4 macroblocks. Type 0 codes run lengths less 1, so 15 is the last; type 2
  // codes two corners, here 1 (column 1, row 0) and 14 (column 2, row 3).
  for (const Bytes& unit : {pps({0, 15, 3}), pps({1}), pps({2, 1, 14})}) {
    ASSERT_TRUE(parser.Pps(unit));
    EXPECT_TRUE(parser.pps.scaling.UseDefaultScalingMatrixFlag[0] &&
                !parser.pps.scaling.UseDefaultScalingMatrixFlag[1]);
    EXPECT_EQ(parser.pps.scaling.ScalingList4x4[1][15], 10);
    EXPECT_EQ(parser.pps.second_chroma_qp_index_offset, -5);
  }
  for (const Bytes& unit : {pps({0, 16, 3}), pps({2, 3, 14}), pps({6, 15})}) EXPECT_FALSE(parser.Pps(unit));
}

using Marking = AVC_DecRefPicMarking;

// Picture n has frame_num n and goes to surface n.
class DxvaMarking : public testing::Test {
 protected:
  // Gives the released surfaces as a bit mask, or -1 for a failure.
  int Add(std::initializer_list<Marking::Operation> operations = {}) {
    slice.nal = {true, false, 1, frameNum == 0 ? AVC_NALHeader::kIdrSlice : AVC_NALHeader::kNonIdrSlice};
    slice.header.frame_num = frameNum;
    slice.header.marking = {false, false, operations.size() > 0, static_cast<uint32_t>(operations.size())};
    std::copy(operations.begin(), operations.end(), slice.header.marking.operations.begin());

    // The manager reports to stdout. Nothing may return before the capture is fetched below, so
    // failures gather in `added`.
    testing::internal::CaptureStdout();
    bool added = rlm.findFreeBuffer(frameNum++);
    rlm.computePicNums(sps, slice.header);
    counts = rlm.decodePicOrderCnt(sps, slice);
    SurfaceSet released;
    added = added && rlm.storeCurrentPicture() && rlm.addNewReferenceEntry(slice, released);
    printed = testing::internal::GetCapturedStdout();
    return added ? static_cast<int>(released.to_ulong()) : -1;
  }

  bool Printed(const char* text) const { return printed.find(text) != std::string::npos; }

  AVC_SPS sps{};
  // Add rewrites nal, frame_num and marking alone, so a field_pic_flag or order count delta that a
  // test sets holds for its later pictures.
  AVC_Slice slice{};
  AVC_RLM rlm{2};
  uint32_t frameNum = 0;
  AVC_OrderCounts counts;
  std::string printed;
};

TEST_F(DxvaMarking, MakesRoomWhenTheOperationsDoNot) {
  EXPECT_EQ(Add() | Add(), 0);
  // With frame_num 2, 2 - (4 + 1) = -3 names no picture, and neither does long-term 7. Both frames
  // stay, the buffer is full, and the oldest, on surface 0, is pushed out.
  EXPECT_EQ(Add({{Marking::kUnmarkShortTerm, 4}, {Marking::kUnmarkLongTerm, 0, 7}}), 1 << 0);
  EXPECT_TRUE(
      Printed("ERROR: syslog(0,\"DLX warning: addNewReferenceEntry_MMCO mmcoFunc1 not found requested -3, curr = 2"));
  EXPECT_TRUE(Printed("mmcoFunc2 pic 7 not found") && Printed("force release 0"));
}

TEST_F(DxvaMarking, FailsWhenLongTermPicturesFillTheBuffer) {
  Add();
  EXPECT_EQ(Add({{Marking::kToLongTerm, 0, 0, 0}, {Marking::kCurrentToLongTerm, 0, 0, 1}}), 0);
  // A limit of two long-term frames keeps indices 0 and 1, so there is no short-term frame to drop
  // for this third picture.
  EXPECT_EQ(Add({{Marking::kTrimLongTerm, 0, 0, 0, 2}}), -1);
  EXPECT_TRUE(Printed("no short term found") && Printed("long_term (2)+ short_term (1) > num_ref (2)"));
  EXPECT_EQ(Add(), -1);
  EXPECT_TRUE(Printed("couldn't find any available reference buffer"));
}

TEST_F(DxvaMarking, UnmarksAFrameFieldByField) {
  Add();
  // Seen from a top field with frame_num 1, CurrPicNum is 3 and the fields of frame 0 are 1 and 0.
  slice.header.field_pic_flag = true;
  EXPECT_EQ(Add({{Marking::kUnmarkShortTerm, 1}}), 0);
  // Now CurrPicNum is 2 x 2 + 1 = 5, and 5 - (4 + 1) = 0 is the field left of frame 0. Its surface
  // is released only with this second field.
  EXPECT_EQ(Add({{Marking::kUnmarkShortTerm, 4}}), 1 << 0);
  EXPECT_EQ(printed, "");
}

TEST_F(DxvaMarking, AddsTheCodedDeltasToOrderCountsOfType1) {
  sps.pic_order_cnt_type = 1;
  sps.num_ref_frames_in_pic_order_cnt_cycle = 1;
  sps.offset_for_ref_frame[0] = 10;
  Add();
  // The top count is 10 + 3 = 13, the bottom 13 - 5 = 8, and the picture takes the lesser.
  slice.header.delta_pic_order_cnt = {3, -5};
  Add();
  EXPECT_EQ(std::tuple(counts.TopFieldOrderCnt, counts.BottomFieldOrderCnt, counts.PicOrderCnt), std::tuple(13, 8, 8));
}

}  // namespace
}  // namespace kestrix::dxva
