// What the decoder refuses, and what it makes of damaged streams.

#include <gtest/gtest.h>

#include <functional>

#include "codecs/h264/avc_configuration.h"
#include "orcane/common/dither_tag.h"
#include "tests/codecs/h264/built_streams.h"
#include "tests/support/h264_session.h"
#include "tests/support/simd_level.h"

namespace kestrix::test {
namespace {

using namespace orcane;

// The record is taken from the builder's sets at the moment of the call, so a test has to change
// `sps` and `pps` before it.
H264Session SessionFor(const H264Builder& builder) {
  return H264Session(MakeH264Format(builder.Record(), builder.Width(), builder.Height()));
}

void ExpectRefused(const DecodedFrame& frame, KXStatus status) {
  EXPECT_EQ(frame.callbacks, 1u);
  EXPECT_EQ(frame.status, status);
  EXPECT_FALSE(frame.image);
}

// The luma of one macroblock of a frame.
Bytes MbOf(const DecodedFrame& frame, int mbX, int mbY) {
  // Without an image the result is empty, which cannot equal the 256 samples of kGreyMb, and a
  // null image is not locked.
  if (!frame.image) return {};
  const LockedPixels pixels(frame.image);
  Bytes samples;
  for (int y = 0; y < 16; ++y) {
    const uint8_t* row = pixels.Plane().Row(16 * mbY + y) + 16 * mbX;
    samples.insert(samples.end(), row, row + 16);
  }
  return samples;
}

const Bytes kGreyMb(256, 128);

// The cases alter otherwise sound sets and have to be refused on both ways in: through the
// configuration record and through units inside a sample.
TEST(H264Refusal, ParameterSetsOutsideTheSupportedSubset) {
  const struct {
    const char* what;
    std::function<void(OrcSps&, OrcPps&)> change;
    KXStatus status;
  } kCases[] = {
      {"High 10 profile", [](OrcSps& sps, OrcPps&) { sps.profile_idc = 110; }, OrcErrBadData},
      {"4:2:2", [](OrcSps& sps, OrcPps&) { sps.chroma_format_idc = 2; }, OrcErrBadData},
      {"deep luma", [](OrcSps& sps, OrcPps&) { sps.bit_depth_luma_minus8 = 2; }, OrcErrBadData},
      {"deep chroma", [](OrcSps& sps, OrcPps&) { sps.bit_depth_chroma_minus8 = 1; }, OrcErrBadData},
      {"lossless", [](OrcSps& sps, OrcPps&) { sps.qpprime_y_zero_transform_bypass_flag = true; }, OrcErrBadData},
      {"level 6", [](OrcSps& sps, OrcPps&) { sps.level_idc = 60; }, OrcErrBadData},
      {"too large", [](OrcSps& sps, OrcPps&) { sps.pic_width_in_mbs_minus1 = 18432; }, OrcErrBadData},
      {"too many references", [](OrcSps& sps, OrcPps&) { sps.num_ref_frames = 46081; }, OrcErrBadData},
      {"empty crop window", [](OrcSps& sps, OrcPps&) { sps.frame_crop_right_offset = 16; }, OrcErrBadData},
      {"colour primaries", [](OrcSps& sps, OrcPps&) { sps.vui.colour_primaries = 9; }, OrcErrBadData},
      {"buffering below references", [](OrcSps& sps, OrcPps&) { sps.vui.bitstream_restriction_flag = true; },
       OrcErrBadData},
      {"slice groups", [](OrcSps&, OrcPps& pps) { pps.num_slice_groups_minus1 = 1; }, OrcErrFormat},
      {"PPS of no SPS", [](OrcSps&, OrcPps& pps) { pps.seq_parameter_set_id = 1; }, OrcErrBadData},
      {"initial QP", [](OrcSps&, OrcPps& pps) { pps.pic_init_qp_minus26 = -27; }, OrcErrBadData},
      {"chroma QP offset", [](OrcSps&, OrcPps& pps) { pps.chroma_qp_index_offset = 13; }, OrcErrBadData},
  };
  H264Builder sound(2, 2);
  // The High profile is what puts the chroma format and the bit depths into the SPS, and the two
  // flags below do the same for the crop offsets and the VUI; without them the cases would change
  // nothing in the stream. The picture is 32 samples wide, so a right offset of 16 units of 2
  // samples leaves no column.
  sound.sps.profile_idc = kProfileHigh;
  sound.sps.frame_cropping_flag = sound.sps.vui_parameters_present_flag = true;
  const Bytes idr = sound.Slice(H264Builder::Idr());
  // The slice is shown to decode with the sound sets first, so that a refusal below can only come
  // from the changed ones.
  ASSERT_TRUE(SessionFor(sound).Decode(JoinUnits({idr})).image);

  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    H264Builder changed = sound;
    test.change(changed.sps, changed.pps);
    ExpectRefused(H264Session(MakeH264Format(changed.Record(), 32, 32)).Decode(JoinUnits({idr})), test.status);

    // Inside a sample, sound sets that follow do not hide the failure.
    const Bytes sample = JoinUnits({SpsUnit(changed.sps), PpsUnit(changed.pps), PpsUnit(sound.pps), idr});
    ExpectRefused(SessionFor(sound).Decode(sample), test.status);
  }
}

// Several values are the first beyond their range: a 2 x 2 picture has macroblocks 0 to 3, the
// weight denominator ends at 7, the deblocking mode at 2 and the deblocking offset at 6.
TEST(H264Refusal, SliceHeadersOutOfRange) {
  const struct {
    const char* what;
    std::function<void(OrcSliceHeader&)> change;
    KXStatus status = OrcErrBadData;
  } kCases[] = {
      {"SP slice", [](OrcSliceHeader& h) { h.slice_type = kSliceSp; }, OrcErrFormat},
      {"SI slice", [](OrcSliceHeader& h) { h.slice_type = kSliceSi; }, OrcErrFormat},
      {"P slice of an IDR picture", [](OrcSliceHeader& h) { h.nal_unit_type = kNalIdrSlice; }},
      {"unknown PPS", [](OrcSliceHeader& h) { h.pic_parameter_set_id = 7; }},
      {"beyond the picture", [](OrcSliceHeader& h) { h.first_mb_in_slice = 4; }},
      {"17 reference frames", [](OrcSliceHeader& h) { h.num_ref_idx_active_minus1[0] = 16; }},
      {"more modifications than entries",
       [](OrcSliceHeader& h) {
         AddModifications(h, 0, {{}, {}});
       }},
      {"marking operation 7", [](OrcSliceHeader& h) { AddMarking(h, {{static_cast<OrcMmco>(7)}}); }},
      {"weight denominator", [](OrcSliceHeader& h) { h.weights.luma_log2_weight_denom = 8; }},
      {"QP 52", [](OrcSliceHeader& h) { h.slice_qp_delta = 12; }},
      {"deblocking mode", [](OrcSliceHeader& h) { h.disable_deblocking_filter_idc = 3; }},
      {"deblocking offset", [](OrcSliceHeader& h) { h.slice_alpha_c0_offset_div2 = 7; }},
  };
  H264Builder builder(2, 2);
  // Without this flag a P slice carries no weight table, and the denominator of 8 would not reach
  // the stream.
  builder.pps.weighted_pred_flag = true;
  H264Session session = SessionFor(builder);
  const Bytes first = session.Decode(JoinUnits({builder.Slice(H264Builder::Idr())})).Pixels();
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    OrcSliceHeader header = Header(kSliceP, 1, 2, kFrame, 1);
    test.change(header);
    ExpectRefused(session.Decode(JoinUnits({builder.Slice(header, 4, kSkipped)})), test.status);
  }
  // The refused slices had frame_num 1, and so has this one. That it decodes and repeats the IDR
  // picture exactly shows that the refusals neither used up the frame number nor touched the
  // reference.
  EXPECT_EQ(session.Decode(JoinUnits({builder.Slice(Header(kSliceP, 1, 2, kFrame, 1), 4, kSkipped)})).Pixels(), first);
}

TEST(H264Refusal, DataPartitionsGiveNoPicture) {
  H264Builder builder(2, 2);
  OrcSliceHeader partitionA = Header(kSliceI, 0, 0, kFrame, 1);
  partitionA.nal_unit_type = static_cast<OrcNalType>(2);
  EXPECT_TRUE(SessionFor(builder).Decode(JoinUnits({builder.Slice(partitionA)})).Dropped());
}

TEST(H264Refusal, PicturesOfAnotherSize) {
  // In macroblocks the pictures become 3 x 2, then 2 x 4, as a map unit is two macroblock rows
  // high without frame_mbs_only_flag, then 2 x 3 under an SPS of another id.
  const std::function<void(H264Builder&)> kChanges[] = {
      [](H264Builder& other) { other.sps.pic_width_in_mbs_minus1 = 2; },
      [](H264Builder& other) { other.sps.frame_mbs_only_flag = false; },
      [](H264Builder& other) {
        other.sps.seq_parameter_set_id = other.pps.seq_parameter_set_id = 1;
        other.sps.pic_height_in_map_units_minus1 = 2;
      },
  };
  for (const auto& change : kChanges) {
    H264Builder builder(2, 2), other(2, 2);
    change(other);
    H264Session session = SessionFor(builder);
    const auto sampleOf = [](H264Builder& b) { return JoinUnits({SpsUnit(b.sps), PpsUnit(b.pps), b.Slice(b.Idr())}); };
    ExpectRefused(session.Decode(sampleOf(other)), OrcErrBadData);
    EXPECT_TRUE(session.Decode(sampleOf(builder)).image);
  }
}

TEST(H264Refusal, MoreThan64Slices) {
  // 13 x 5 gives 65 macroblocks, one for each slice.
  H264Builder builder(13, 5);
  std::vector<Bytes> units;
  for (OrcSliceHeader header = H264Builder::Idr(); units.size() < 65; ++header.first_mb_in_slice) {
    units.push_back(builder.Slice(header, 1));
  }
  H264Session session = SessionFor(builder);
  ExpectRefused(session.Decode(JoinUnits(units)), OrcErrFormat);
  units.pop_back();
  const DecodedFrame frame = session.Decode(JoinUnits(units));
  // With 64 slices left the last coded macroblock is number 63, at (63 % 13, 63 / 13) = (11, 4).
  // Number 64, to its right, has lost its slice and is concealed.
  EXPECT_NE(MbOf(frame, 11, 4), kGreyMb);
  EXPECT_EQ(MbOf(frame, 12, 4), kGreyMb);
}

TEST(H264Refusal, BrokenConfigurationRecords) {
  const H264Builder builder(2, 2);
  const Bytes sps = SpsUnit(builder.sps), pps = PpsUnit(builder.pps), sound = builder.Record();
  Bytes longSps = sps;
  longSps.resize(501, 0x55);
  // A record has 6 bytes up to and including the SPS count, then the SPS behind a 2-byte length,
  // then the PPS count. So 5 bytes end before the SPS count, 10 end two bytes into the SPS, and 8
  // + sps.size() end before the PPS count.
  const std::pair<Bytes, KXStatus> kCases[] = {
      {{sound.begin(), sound.begin() + 5}, h264::kErrorMalformedConfiguration},
      {{sound.begin(), sound.begin() + 10}, h264::kErrorTruncatedParameterSet},
      {{sound.begin(), sound.begin() + 8 + sps.size()}, h264::kErrorMalformedConfiguration},
      {AvcRecord({}, {pps}), h264::kErrorMalformedConfiguration},
      {AvcRecord({sps}, {pps}, 3), h264::kErrorMalformedConfiguration},
      {AvcRecord(std::vector(17, sps), {pps}), OrcErrFormat},
      {AvcRecord({longSps}, {pps}), OrcErrFormat},
      {AvcRecord({sps, sps, {kNalSpsExtension, 0x80}}, {pps}), OrcErrFormat},
      {AvcRecord({sps}, {Bytes(3000, 0x55)}), OrcErrFormat},
  };
  for (const auto& [record, status] : kCases) {
    ExpectRefused(H264Session(MakeH264Format(record, 32, 32)).Decode(JoinUnits({sps})), status);
  }

  ExpectRefused(H264Session(MakeFormat(kKXCodecType_H264, {32, 32})).Decode(JoinUnits({sps})), kErrorNoConfiguration);

  // The SPS list holds at most 1498 bytes, whatever its units are.
  const auto spsListOf = [&](size_t bytes) {
    // `rest` takes what remains, so that the units add up to exactly `bytes` without their length
    // fields. With an SPS of 20 bytes, 1498 would be 20 + 500 + 500 + 478.
    Bytes filler(500, 0x55), rest(bytes - sps.size() - 2 * filler.size(), 0x55);
    filler[0] = rest[0] = kNalFiller;
    h264::AvcConfiguration configuration;
    return h264::H264VideoDecoder_ParseAVCDecoderConfiguration(AvcRecord({sps, filler, filler, rest}, {pps}),
                                                               configuration);
  };
  EXPECT_EQ(spsListOf(1498), KXSuccess);
  EXPECT_EQ(spsListOf(1499), OrcErrFormat);
}

TEST(H264Damage, LostSliceComesFromThePreviousReferenceOrIsGrey) {
  // The second slice holds macroblocks 3 to 9, and the filter of the slices below changes only their last rows.
  BuiltStream stream = SeveralSlices();
  const auto without = [&stream](int sample, int slice) {
    std::vector<Bytes> units = stream.samples[sample];
    units.erase(units.begin() + slice);
    return JoinUnits(units);
  };
  EXPECT_EQ(MbOf(SessionFor(stream.builder).Decode(without(0, 1)), 3, 0), kGreyMb);

  H264Session session = SessionFor(stream.builder);
  const DecodedFrame first = session.Decode(JoinUnits(stream.samples[0]));
  const DecodedFrame second = session.Decode(without(1, 1));
  EXPECT_EQ(second.status, KXSuccess);
  for (const int mbX : {3, 4}) EXPECT_EQ(MbOf(second, mbX, 0), MbOf(first, mbX, 0));
  // A macroblock outside the lost slice differs from the first picture, so the second one was
  // really decoded and not just shown again.
  EXPECT_NE(MbOf(second, 2, 3), MbOf(first, 2, 3));
}

TEST(H264Damage, MbaffFramesAreConcealedByPairs) {
  H264Builder builder(3, 2);
  builder.sps.frame_mbs_only_flag = false;
  builder.sps.mb_adaptive_frame_field_flag = true;
  const DecodedFrame frame = SessionFor(builder).Decode(JoinUnits({builder.Slice(H264Builder::Idr(), 4)}));
  for (int mbY = 0; mbY < 4; ++mbY) {
    // The 4 coded macroblocks are two pairs: (0, 0) with (0, 1), and (1, 0) with (1, 1). That
    // leaves column 2 and rows 2 and 3 grey. Counted row by row, (2, 0) would have been coded in
    // place of (1, 1).
    for (int mbX = 0; mbX < 3; ++mbX) EXPECT_EQ(MbOf(frame, mbX, mbY) == kGreyMb, mbX == 2 || mbY >= 2) << mbX << mbY;
  }
}

// Intra modes that need neighbours which are outside the picture or in another slice: the 16x16 and chroma modes
// fall back on DC, the 4x4 blocks see 128 in place of the missing samples. Here that makes the second slice grey,
// whatever the first slice holds.
TEST(H264Damage, IntraModesWithoutTheirNeighboursPredictGrey) {
  H264Builder builder(2, 2);
  // Baseline has neither CABAC nor the 8x8 transform, so the macroblocks below can be written as
  // Exp-Golomb codes and short bit fields, without a transform flag.
  builder.sps.profile_idc = kProfileBaseline;
  const auto header = [](int firstMb) {
    OrcSliceHeader idr = H264Builder::Idr();
    idr.first_mb_in_slice = firstMb;
    // The loop filter would mix samples of the first slice into the grey ones along the shared
    // edges.
    idr.disable_deblocking_filter_idc = 1;
    return idr;
  };
  RbspWriter out = builder.SliceHeader(header(1));
  out.Ue(2).Ue(1).Se(0).U(1, 1);  // I_16x16 horizontal, chroma horizontal, no level: the left neighbour is elsewhere
  out.Ue(0);                      // I_NxN, every 4x4 block vertical, the first ones without a block above
  for (const int block : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    // These blocks have both their left and their upper neighbour inside the macroblock, as block
    // 3 has 2 and 1. Their predicted mode is the lower of two vertical modes, 0, so the flag
    // suffices. The others, such as block 8 at the left edge, miss a neighbour, which makes the
    // prediction DC, mode 2. They need the mode itself: a 3-bit 0, which stays 0 because it is
    // below 2.
    const bool predicted = block == 3 || block == 6 || block == 7 || block == 9 || block >= 11;
    predicted ? out.Flag(true) : out.Flag(false).U(3, 0);
  }
  // For an Intra macroblock of 4:2:0 video, code number 3 maps to coded_block_pattern 0, so no
  // residual follows and the prediction is the result.
  out.Ue(2).Ue(3);                // chroma vertical, coded_block_pattern 0
  out.Ue(4).Ue(3).Se(0).U(1, 1);  // I_16x16 plane and chroma plane, whose corner is elsewhere

  const Bytes sample = JoinUnits({builder.Slice(header(0), 1), out.Finish()});
  for (const OrcSimd kernels : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    const ScopedSimdLevel level(kernels);
    const Bytes pixels = SessionFor(builder).Decode(sample).Pixels();
    ASSERT_EQ(pixels.size(), 32u * 32 * 3 / 2);
    // The planes of Y, Cb and Cr one after the other: 32, 16 and 16 samples square.
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Byte 1300, for example, is at 276 % 256 = 20 of its chroma plane: column 4 of row 1. That
      // is in the upper left quarter, which belongs to the first slice and is not checked.
      const int size = i < 1024 ? 32 : 16, at = static_cast<int>(i < 1024 ? i : (i - 1024) % 256);
      if (at % size >= size / 2 || at / size >= size / 2) {
        ASSERT_EQ(pixels[i], 128) << "SSE2 " << (kernels == OrcSimd::kSse2) << ", byte " << i;
      }
    }
  }
}

TEST(H264Damage, SlicesThatDisagreeOrOverlapCostOnlyThemselves) {
  H264Builder builder(4, 1);
  const auto slice = [&builder](int firstMb, int count, int idrPicId = 0) {
    OrcSliceHeader header = H264Builder::Idr();
    header.first_mb_in_slice = firstMb;
    header.idr_pic_id = idrPicId;
    return builder.Slice(header, count);
  };
  const Bytes left = slice(0, 2), right = slice(2, 2), whole = slice(0, 4);
  H264Session session = SessionFor(builder);
  // Another idr_pic_id makes the second slice part of a different picture. The picture of the
  // first slice is still given, with the rest concealed.
  const DecodedFrame ofAnotherPicture = session.Decode(JoinUnits({left, slice(2, 2, 1)}));
  EXPECT_EQ(MbOf(ofAnotherPicture, 2, 0), kGreyMb);

  // The samples are IDR pictures, so although they share a session, one check does not depend on
  // the pictures of another.
  const DecodedFrame sound = session.Decode(JoinUnits({left, right}));
  EXPECT_EQ(session.Decode(JoinUnits({left, right, slice(2, 2)})).Pixels(), sound.Pixels());
  EXPECT_EQ(MbOf(session.Decode(JoinUnits({whole, right})), 3, 0), MbOf(sound, 3, 0));
}

TEST(H264Damage, DecodingBeginsAtAnIntraPictureAndHidesWhatPrecedesIt) {
  H264Builder builder(2, 2);
  builder.sps.num_ref_frames = 2;
  H264Session session = SessionFor(builder);
  const auto decode = [&](OrcSliceType type, int frameNum, int poc) {
    return session.Decode(JoinUnits({builder.Slice(Header(type, frameNum, poc, kFrame, 1))}));
  };
  EXPECT_TRUE(decode(kSliceP, 3, 6).Dropped());
  ExpectRefused(decode(kSliceP, 4, 8), OrcErrBadData);
  EXPECT_TRUE(decode(kSliceI, 5, 14).image);
  ExpectRefused(decode(kSliceB, 6, 12), OrcErrNotForOutput);

  OrcSliceHeader restart = Header(kSliceP, 7, 16, kFrame, 1);
  AddMarking(restart, {{kMmcoReset}});
  EXPECT_TRUE(session.Decode(JoinUnits({builder.Slice(restart)})).image);
  // The reset starts frame numbers and order counts over. Frame number 1 therefore follows without
  // a gap, and an order count of 2 is no longer hidden for being below 14.
  EXPECT_TRUE(decode(kSliceP, 1, 2).image);
}

TEST(H264Damage, MissingReferencesAreGreyOrTheFirstEntry) {
  H264Builder builder(2, 1);
  H264Session session = SessionFor(builder);
  OrcSliceHeader disposable = H264Builder::Idr();
  // With nal_ref_idc 0 the picture is not kept as a reference, so the P slice of the next sample
  // finds none.
  disposable.nal_ref_idc = 0;
  session.Decode(JoinUnits({builder.Slice(disposable)}));

  OrcSliceHeader second = Header(kSliceP, 1, 2, kFrame, 1);
  second.first_mb_in_slice = 1;
  // The left edge of macroblock 1 is filtered under this slice's header, which would disturb the
  // grey.
  second.disable_deblocking_filter_idc = 1;
  const DecodedFrame grey = session.Decode(
      JoinUnits({builder.Slice(Header(kSliceI, 1, 2, kFrame, 1), 1), builder.Slice(second, 1, kSkipped)}));
  EXPECT_EQ(MbOf(grey, 1, 0), kGreyMb);

  OrcSliceHeader third = Header(kSliceP, 2, 4, kFrame, 3);
  // No long-term picture 5 exists. Skipped macroblocks predict from entry 0, so that entry still
  // has to lead to the picture decoded just before.
  AddModifications(third, 0, {{kLongTermPicNum, 5}});
  EXPECT_EQ(session.Decode(JoinUnits({builder.Slice(third, 2, kSkipped)})).Pixels(), grey.Pixels());
}

TEST(H264Damage, AMessageThatCannotBeInterpretedIsSkipped) {
  H264Builder builder(1, 1);
  builder.sps.seq_parameter_set_id = builder.pps.seq_parameter_set_id = 3;
  // Payload type 1 is picture timing, whose layout depends on fields of the active SPS. The other
  // message claims 200 bytes and brings one. The sample also holds an empty unit.
  const Bytes timingBeforeAnyActiveSps = {kNalSei, 1, 1, 0x32, 0x80}, overlong = {kNalSei, 5, 200, 1, 0x80};
  const Bytes sample = JoinUnits({timingBeforeAnyActiveSps, overlong, {}, builder.Slice(H264Builder::Idr())});
  EXPECT_TRUE(SessionFor(builder).Decode(sample).image);
}

TEST(H264Memory, EveryFailedAllocationLeavesTheSessionSound) {
  const BuiltStream stream = FrameNumGaps();
  const Ref<ZDFormatDescriptionRef> format = MakeH264Format(stream.builder.Record(), 64, 48);
  const Bytes idr = JoinUnits(stream.samples[0]);
  // The tags and the second sample of the stream with gaps in frame_num bring their own
  // allocations into the loop, beside those of plain decoding.
  const std::vector<Bytes> samples = {JoinUnits({UserDataUnit(kDitherNoiseUuid, 8), stream.samples[0][0]}),
                                      JoinUnits(stream.samples[1]),
                                      JoinUnits({UserDataUnit(kDitherControlUuid, 1), stream.samples[0][0]})};
  const Bytes expected = H264Session(format).Decode(idr).Pixels();
  ForEachAllocationFailure([&] {
    H264Session session(format);
    if (!session.Get()) return;
    for (const Bytes& sample : samples) {
      const DecodedFrame frame = session.Decode(sample);
      // A missing image has to come with a status or a dropped frame, and only after an allocation
      // did fail.
      EXPECT_TRUE(frame.image || ((frame.status != KXSuccess || frame.Dropped()) && AllocationHasFailed()));
    }
    const ReliableAllocations reliable;
    if (AllocationHasFailed()) {
      // Allocations succeed again from here on. An IDR picture needs no earlier one, so a session
      // that survived the failure has to give exactly the pixels of an undisturbed session.
      EXPECT_EQ(session.Decode(idr).Pixels(), expected);
    }
  });
}

}  // namespace
}  // namespace kestrix::test
