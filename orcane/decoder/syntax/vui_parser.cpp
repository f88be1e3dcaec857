/*
 * Fills the VUI of an SPS in two steps. OrcParseVuiLevelDefaults derives the values that hold when
 * nothing is coded from the profile, level and frame size, and OrcParseVui then reads the syntax
 * over them. A group whose present flag is 0 is skipped and keeps its defaults, so the order of
 * the two steps matters. Bad values are recorded in the reader's status, which the SPS parser asks
 * for at its end.
 */
#include "orcane/decoder/syntax/vui_parser.h"

#include <algorithm>

namespace orcane {
namespace {

constexpr int kUnspecifiedVideoFormat = 5;
constexpr int kUnspecifiedColour = 2;
constexpr int kMaxChromaSampleLocType = 5;
constexpr int kMaxRestrictionValue = 16;

// A limit of Table A-1, in thousands of bits, as a value_minus1 of the HRD with a scale of 0.
uint32_t HrdValueMinus1(int limit, int unit) { return (1000 * limit + unit / 2) / unit - 1; }

void ParseAspectRatio(OrcSyntaxReader& in, OrcVui& vui) {
  vui.aspect_ratio_idc = in.U(8);
  if (vui.aspect_ratio_idc != kExtendedSar) return;
  vui.sar_width = in.U(16);
  vui.sar_height = in.U(16);
}

void ParseVideoSignalType(OrcSyntaxReader& in, OrcVui& vui) {
  vui.video_format = in.U(3);
  vui.video_full_range_flag = in.Flag();
  vui.colour_description_present_flag = in.Flag();
  if (!vui.colour_description_present_flag) return;
  vui.colour_primaries = in.U(8, 8);
  vui.transfer_characteristics = in.U(8, 12);
  vui.matrix_coefficients = in.U(8, 8);
}

void ParseTiming(OrcSyntaxReader& in, OrcVui& vui) {
  vui.num_units_in_tick = in.U32(32);
  vui.time_scale = in.U32(32);
  in.Require(vui.num_units_in_tick != 0 && vui.time_scale != 0);
  vui.fixed_frame_rate_flag = in.Flag();
}

void ParseHrd(OrcSyntaxReader& in, OrcHrd& hrd) {
  // The limit also keeps the SEI parser's loop inside the arrays of OrcSeiBufferingPeriod.
  hrd.cpb_cnt_minus1 = in.Ue(kMaxCpbCount - 1);
  hrd.bit_rate_scale = in.U(4);
  hrd.cpb_size_scale = in.U(4);
  for (int i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    hrd.bit_rate_value_minus1[i] = in.Ue32();
    hrd.cpb_size_value_minus1[i] = in.Ue32();
    hrd.cbr_flag[i] = in.Flag();
  }
  // The minus1 fields give lengths of 1 to 32 bits. time_offset_length is used as it is, 0 to 31,
  // and 0 means that no offset is coded.
  hrd.initial_cpb_removal_delay_length_minus1 = in.U(5);
  hrd.cpb_removal_delay_length_minus1 = in.U(5);
  hrd.dpb_output_delay_length_minus1 = in.U(5);
  hrd.time_offset_length = in.U(5);
}

void ParseBitstreamRestriction(OrcSyntaxReader& in, int num_ref_frames, OrcVui& vui) {
  vui.motion_vectors_over_pic_boundaries_flag = in.Flag();
  vui.max_bytes_per_pic_denom = in.Ue(kMaxRestrictionValue);
  vui.max_bits_per_mb_denom = in.Ue(kMaxRestrictionValue);
  vui.log2_max_mv_length_horizontal = in.Ue(kMaxRestrictionValue);
  vui.log2_max_mv_length_vertical = in.Ue(kMaxRestrictionValue);
  vui.max_num_reorder_frames = in.Ue(kMaxDpbFrames);
  vui.max_dec_frame_buffering = in.Ue(kMaxDpbFrames);
  // The buffer must hold the reference frames and the reordered ones: with 4 reference frames, a
  // value of 3 fails.
  in.Require(vui.max_dec_frame_buffering >= std::max(num_ref_frames, vui.max_num_reorder_frames));
}

}  // namespace

OrcVui OrcParseVuiLevelDefaults(const OrcSps& sps, const OrcLevelLimits& level) {
  // With 8160 macroblocks in a frame, a level limit of 32768 gives 4 frames; small frames are
  // capped at kMaxDpbFrames.
  const int maxDpbFrames = std::min(level.maxDpbMbs / sps.FrameSizeInMbs(), kMaxDpbFrames);
  const bool intraProfile = sps.profile_idc == kProfileHigh && sps.constraint_set3_flag;

  OrcVui vui;
  vui.video_format = kUnspecifiedVideoFormat;
  vui.colour_primaries = vui.transfer_characteristics = vui.matrix_coefficients = kUnspecifiedColour;
  vui.motion_vectors_over_pic_boundaries_flag = true;
  vui.max_bytes_per_pic_denom = 2;
  vui.max_bits_per_mb_denom = 1;
  vui.log2_max_mv_length_horizontal = vui.log2_max_mv_length_vertical = kMaxRestrictionValue;
  vui.max_num_reorder_frames = intraProfile ? 0 : maxDpbFrames;
  vui.max_dec_frame_buffering = maxDpbFrames;
  // With a scale of 0, bit rates count in units of 64 and buffer sizes in units of 16. A maxBr of
  // 64 gives 64000 / 64 - 1 = 999; a maxCpb of 175 gives 10937.5, which rounds to 10938 and is
  // stored as 10937.
  vui.hrd.bit_rate_value_minus1[0] = HrdValueMinus1(level.maxBr, 64);
  vui.hrd.cpb_size_value_minus1[0] = HrdValueMinus1(level.maxCpb, 16);
  vui.hrd.initial_cpb_removal_delay_length_minus1 = 23;
  vui.hrd.cpb_removal_delay_length_minus1 = 23;
  vui.hrd.dpb_output_delay_length_minus1 = 23;
  vui.hrd.time_offset_length = 24;
  return vui;
}

void OrcParseVui(OrcSyntaxReader& in, int num_ref_frames, OrcVui& vui) {
  vui.aspect_ratio_info_present_flag = in.Flag();
  if (vui.aspect_ratio_info_present_flag) ParseAspectRatio(in, vui);
  vui.overscan_info_present_flag = in.Flag();
  vui.overscan_appropriate_flag = vui.overscan_info_present_flag && in.Flag();
  vui.video_signal_type_present_flag = in.Flag();
  if (vui.video_signal_type_present_flag) ParseVideoSignalType(in, vui);
  vui.chroma_loc_info_present_flag = in.Flag();
  if (vui.chroma_loc_info_present_flag) {
    vui.chroma_sample_loc_type_top_field = in.Ue(kMaxChromaSampleLocType);
    vui.chroma_sample_loc_type_bottom_field = in.Ue(kMaxChromaSampleLocType);
  }
  vui.timing_info_present_flag = in.Flag();
  if (vui.timing_info_present_flag) ParseTiming(in, vui);
  vui.nal_hrd_parameters_present_flag = in.Flag();
  if (vui.nal_hrd_parameters_present_flag) ParseHrd(in, vui.hrd);
  vui.vcl_hrd_parameters_present_flag = in.Flag();
  // Both HRDs go into the same structure, so the VCL one is written over the NAL one when both are
  // coded.
  if (vui.vcl_hrd_parameters_present_flag) ParseHrd(in, vui.hrd);
  vui.low_delay_hrd_flag = vui.HasHrd() && in.Flag();
  vui.pic_struct_present_flag = in.Flag();
  vui.bitstream_restriction_flag = in.Flag();
  if (vui.bitstream_restriction_flag) ParseBitstreamRestriction(in, num_ref_frames, vui);
}

}  // namespace orcane
