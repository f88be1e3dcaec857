// What the parsers keep that no decoded picture shows.

#include <gtest/gtest.h>

#include "orcane/common/scaling_lists.h"
#include "orcane/decoder/nal_dispatch.h"
#include "orcane/decoder/pictures/poc.h"
#include "tests/support/h264_builder.h"

namespace orcane {
namespace {

using namespace kestrix::test;

// A unit with the padding that the reader needs, all ones.
class Padded {
 public:
  explicit Padded(const Bytes& unit) : bytes_(unit) { bytes_.resize(unit.size() + kBitReaderPadding, 0xff); }
  // The span points into bytes_, so the Padded must outlive its use; a temporary lasts to the end
  // of the statement that makes it.
  operator std::span<const uint8_t>() const { return std::span(bytes_).first(bytes_.size() - kBitReaderPadding); }

 private:
  Bytes bytes_;
};

TEST(BitReader, ReadsExpGolombCodesOfEveryLengthAtEveryOffset) {
  RbspWriter out(0, 1);
  // Both values share a code of the same length: for bits = 3, ue 6 and se -3 are each 00111. The
  // last, 2^32 - 2, is the largest that ue(v) allows. A round takes 4 * bits - 1 bits, so the
  // start moves through the positions of a byte.
  for (int bits = 1; bits <= 32; ++bits) out.Ue((uint64_t{1} << bits) - 2).Se(-(int64_t{1} << bits) / 2 + 1).Flag(true);
  const Padded unit(out.Finish());
  OrcBitReader reader;
  ASSERT_EQ(reader.OrcBitsReaderInit(unit), OrcOk);
  reader.Skip(8);
  for (int bits = 1; bits <= 32; ++bits) {
    EXPECT_EQ(reader.ReadUe(), (uint64_t{1} << bits) - 2);
    EXPECT_EQ(reader.ReadSe(), -(int64_t{1} << bits) / 2 + 1);
    EXPECT_TRUE(reader.OrcBitsMoreRbspData() && reader.ReadFlag());
  }
  EXPECT_FALSE(reader.OrcBitsMoreRbspData() || reader.Overrun());
  for (int read = 0; read < 100; ++read) reader.ReadBits(32);
  EXPECT_TRUE(reader.Overrun());
}

TEST(BitReader, FailsOnZerosAlone) {
  OrcBitReader reader;
  EXPECT_EQ(reader.OrcBitsReaderInit(Padded({0, 0})), OrcErrBadData);
  // After 32 zeros a code would need 65 bits, but only 64 stand before the stop bit.
  const Padded unit({0, 0, 0, 0, 0x80, 0, 0, 0, 0x80});
  ASSERT_EQ(reader.OrcBitsReaderInit(unit), OrcOk);
  reader.ReadUe();
  EXPECT_TRUE(reader.Overrun());
}

TEST(Sps, InfersItsBufferingFromTheLevel) {
  // The level's MaxDpbMbs divided by the picture size, at most 16: 32768 / 8160 gives 4, 184320 /
  // 396 is capped, 900 / 99 gives 9. constraint_set3 turns level 1.1 into 1b, whose 396 / 99 gives
  // 4.
  const struct {
    int level, width, height;
    bool constraintSet3;
    int frames;
  } kCases[] = {{41, 120, 68, false, 4}, {51, 22, 18, false, 16}, {11, 11, 9, false, 9}, {11, 11, 9, true, 4}};
  for (const auto& test : kCases) {
    H264Builder builder(test.width, test.height);
    builder.sps.level_idc = test.level;
    builder.sps.constraint_set3_flag = test.constraintSet3;
    OrcParamSetStore store;
    ASSERT_EQ(store.OrcDecHandleSpsNal(Padded(SpsUnit(builder.sps))), OrcOk);
    EXPECT_EQ(store.OrcParseFindSps(0)->vui.max_dec_frame_buffering, test.frames);
  }
}

// max_num_ref_frames is at most MaxDpbFrames (H.264 7.4.2.1.1), even where the picture is small enough for the
// buffer's size in macroblocks to hold more.
TEST(Sps, RefusesMoreReferenceFramesThanTheBufferHolds) {
  for (const auto& [frames, status] : {std::pair{16, OrcOk}, {17, OrcErrBadData}, {184320, OrcErrBadData}}) {
    H264Builder builder(1, 1);
    builder.sps.num_ref_frames = frames;
    OrcParamSetStore store;
    EXPECT_EQ(store.OrcDecHandleSpsNal(Padded(SpsUnit(builder.sps))), status) << frames;
  }
}

TEST(ScalingLists, FallBackOnTheSequenceOnlyWhenItHasAMatrix) {
  OrcSps sps;
  OrcPps pps{.pic_scaling_matrix_present_flag = true};
  // Lists 0 to 2 are intra and 3 to 5 inter, and an absent one takes over the one before it. So
  // list 2 follows list 1, while 5 goes back to 3, which falls back on the default or on the
  // sequence's list.
  pps.scaling.scaling_list_present_flag[1] = sps.scaling.scaling_list_present_flag[3] = true;
  pps.scaling.lists.list4x4[1].fill(21);
  sps.scaling.lists.list4x4[3].fill(33);
  EXPECT_EQ(OrcResolveScalingLists(sps, pps).list4x4[2][5], 21);
  EXPECT_EQ(OrcResolveScalingLists(sps, pps).list4x4[5], kDefault4x4Inter);
  sps.seq_scaling_matrix_present_flag = true;
  EXPECT_EQ(OrcResolveScalingLists(sps, pps).list4x4[5][5], 33);
}

TEST(Sei, EachMessageIsFoundByTheSizeOfTheOneBefore) {
  H264Builder builder(1, 1);
  builder.sps.seq_parameter_set_id = 2;
  builder.sps.vui_parameters_present_flag = true;
  builder.sps.vui.nal_hrd_parameters_present_flag = builder.sps.vui.pic_struct_present_flag = true;
  builder.sps.vui.hrd = {.initial_cpb_removal_delay_length_minus1 = 31,
                         .cpb_removal_delay_length_minus1 = 7,
                         .dpb_output_delay_length_minus1 = 3};
  OrcStreamHeaders headers;
  ASSERT_EQ(headers.store.OrcDecHandleSpsNal(Padded(SpsUnit(builder.sps))), OrcOk);

  RbspWriter out(0, kNalSei);
  out.U(8, 1).U(8, 1).U(8, 0);                                                   // timing while no SPS is active
  // Payload types add up 255 at a time: 255 + 255 + 10.
  out.U(24, 0xffff0a).U(8, 1).U(8, 0x80);                                        // type 520
  // Selects SPS 2, whose HRD lengths the timing message after it needs. The fields take 67 bits, 9
  // bytes when aligned, so two of the 11 are to spare.
  out.U(8, 0).U(8, 11).Ue(2).U(32, 0x87654321).U(32, 9).Align().U(16, 0);        // buffering period with bytes to spare
  out.U(8, 1).U(8, 7).U(8, 200).U(4, 5).U(4, 3).Flag(false).Flag(true);          // timing with one timestamp of two:
  out.U(8, 0).U(3, 0).U(8, 24).Flag(true).U(6, 59).Flag(false).Align().U(8, 0);  // frames and seconds
  out.U(8, 6).U(8, 2).Ue(7).U(4, 8).Align();                                     // recovery point
  // The call reports bad data, yet the messages that could be read must all have been kept.
  EXPECT_EQ(OrcParseSei(Padded(out.Finish()), headers.store, headers.sei), OrcErrBadData);

  EXPECT_EQ(headers.store.activeSpsId, 2);
  EXPECT_EQ(headers.sei.bufferingPeriod.initial_cpb_removal_delay[0], 0x87654321);
  EXPECT_EQ(headers.sei.picTiming.cpb_removal_delay, 200u);
  EXPECT_EQ(headers.sei.picTiming.timestamp.n_frames, 24);
  EXPECT_EQ(headers.sei.picTiming.timestamp.seconds_value, 59);
  EXPECT_EQ(headers.sei.recoveryPoint.recovery_frame_cnt, 7u);
  EXPECT_TRUE(headers.sei.recoveryPoint.exact_match_flag);
}

TEST(Poc, Type0WrapsAtHalfItsRangeDownwardsOnly) {
  const OrcSps sps;
  OrcPocState state;
  // With the default range of 16 for the lsb, 8 to 0 falls by just half and counts as a wrap to
  // 16, whereas 0 to 8 does not. 9 after 0 rises by more than half, so the high part goes back;
  // likewise 12 after 2 gives 12 - 16.
  for (const auto& [lsb, poc] : {std::pair{8, 8}, {0, 16}, {9, 9}, {2, 2}, {12, -4}}) {
    OrcFieldCounts counts;
    ASSERT_EQ(OrcPocCompute(sps, H264Builder::Header(kSliceP, 1, lsb), state, counts), OrcOk);
    EXPECT_EQ(counts.Poc(), poc);
  }
}

TEST(Poc, Type2CountsAWrapInsideAGapOnce) {
  const OrcSps sps{.pic_order_cnt_type = 2};
  // frame_num has 16 values here, so 1 after 14 counts as 17 and raises the offset to 16; frame 2
  // must keep that offset.
  OrcPocState state{.prevFrameNum = 14};
  EXPECT_EQ(OrcPocSkipFrame(sps, 1, state).Poc(), 2 * 17);
  OrcFieldCounts counts;
  ASSERT_EQ(OrcPocCompute(sps, H264Builder::Header(kSliceP, 2, 0), state, counts), OrcOk);
  EXPECT_EQ(counts.Poc(), 2 * 18);
}

TEST(Poc, AnIdrPictureMustStartFromZero) {
  OrcSps sps{.pic_order_cnt_type = 1};
  OrcSliceHeader idr = H264Builder::Idr();
  OrcPocState state;
  OrcFieldCounts counts;
  idr.delta_pic_order_cnt[0] = 1;
  EXPECT_EQ(OrcPocCompute(sps, idr, state, counts), OrcErrBadData);
  sps.pic_order_cnt_type = 2;
  // The delta is still 1 but type 2 does not use it, so the other status comes from frame_num.
  idr.frame_num = 1;
  EXPECT_EQ(OrcPocCompute(sps, idr, state, counts), OrcErrFormat);
}

}  // namespace
}  // namespace orcane
