// The sequence and picture parameter sets, as the decoder parses them and the encoder writes them.
// Members carry the names and coded meanings of H.264 7.3.2 and E.1; what a set does not code is 0.

#pragma once

#include <array>
#include <cstdint>

namespace orcane {

inline constexpr int kProfileBaseline = 66;
inline constexpr int kProfileMain = 77;
inline constexpr int kProfileExtended = 88;
inline constexpr int kProfileHigh = 100;

// Both counts bound the ids: 0 to 31 for an SPS, 0 to 255 for a PPS.
inline constexpr int kMaxSpsCount = 32;
inline constexpr int kMaxPpsCount = 256;
inline constexpr int kMaxCpbCount = 32;
// The aspect_ratio_idc with which sar_width and sar_height are coded explicitly.
inline constexpr int kExtendedSar = 255;

// Weight scales in zig-zag order. The 4x4 lists are intra Y, Cb, Cr, inter Y, Cb, Cr; the 8x8 lists intra and inter Y.
struct OrcScalingLists {
  // The initial zeros are no usable weights; a flat matrix holds 16 everywhere.
  std::array<std::array<uint8_t, 16>, 6> list4x4{};
  std::array<std::array<uint8_t, 64>, 2> list8x8{};

  bool operator==(const OrcScalingLists&) const = default;
};

// What one parameter set says about the eight lists, before the fall-back rules of Table 7-2.
struct OrcScalingMatrixSyntax {
  // Entries 0 to 5 belong to list4x4 and 6 and 7 to list8x8. A list counts as coded only if its
  // present flag is set and its default flag is not; otherwise its weights come from the fall-back
  // rule or the default tables.
  std::array<bool, 8> scaling_list_present_flag{};
  std::array<bool, 8> useDefaultScalingMatrixFlag{};
  OrcScalingLists lists;

  bool operator==(const OrcScalingMatrixSyntax&) const = default;
};

struct OrcHrd {
  // One less than the number of entries in use in the three arrays below.
  int cpb_cnt_minus1 = 0;
  int bit_rate_scale = 0;
  int cpb_size_scale = 0;
  // The rate is (value + 1) << (6 + bit_rate_scale) bits per second: 15624 with scale 0 gives
  // 15625 * 64 = 1000000. Buffer sizes work alike, but with 4 in place of 6.
  std::array<uint32_t, kMaxCpbCount> bit_rate_value_minus1{};
  std::array<uint32_t, kMaxCpbCount> cpb_size_value_minus1{};
  std::array<bool, kMaxCpbCount> cbr_flag{};
  // These lengths are in bits and tell how wide the delay fields in the timing SEI messages are,
  // so those messages can't be parsed without them.
  int initial_cpb_removal_delay_length_minus1 = 0;
  int cpb_removal_delay_length_minus1 = 0;
  int dpb_output_delay_length_minus1 = 0;
  int time_offset_length = 0;

  bool operator==(const OrcHrd&) const = default;
};

struct OrcVui {
  bool aspect_ratio_info_present_flag = false;
  int aspect_ratio_idc = 0;
  int sar_width = 0;
  int sar_height = 0;
  bool overscan_info_present_flag = false;
  bool overscan_appropriate_flag = false;
  bool video_signal_type_present_flag = false;
  int video_format = 0;
  bool video_full_range_flag = false;
  bool colour_description_present_flag = false;
  int colour_primaries = 0;
  int transfer_characteristics = 0;
  int matrix_coefficients = 0;
  bool chroma_loc_info_present_flag = false;
  int chroma_sample_loc_type_top_field = 0;
  int chroma_sample_loc_type_bottom_field = 0;
  bool timing_info_present_flag = false;
  // A tick lasts one field, so the frame rate is time_scale / (2 * num_units_in_tick): 60000 and
  // 1001 give 29.97.
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  bool fixed_frame_rate_flag = false;
  bool nal_hrd_parameters_present_flag = false;
  bool vcl_hrd_parameters_present_flag = false;
  bool low_delay_hrd_flag = false;
  bool pic_struct_present_flag = false;
  // While this is false, the zeros in the members below are not limits. The standard then infers
  // other values, such as a frame buffering derived from the level.
  bool bitstream_restriction_flag = false;
  bool motion_vectors_over_pic_boundaries_flag = false;
  int max_bytes_per_pic_denom = 0;
  int max_bits_per_mb_denom = 0;
  int log2_max_mv_length_horizontal = 0;
  int log2_max_mv_length_vertical = 0;
  int max_num_reorder_frames = 0;
  int max_dec_frame_buffering = 0;
  OrcHrd hrd;  // the VCL parameters where a stream has both kinds

  bool operator==(const OrcVui&) const = default;

  // Either flag makes `hrd` meaningful, because it serves both kinds.
  bool HasHrd() const { return nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag; }
};

struct OrcSps {
  int profile_idc = 0;
  int level_idc = 0;
  bool constraint_set0_flag = false;
  bool constraint_set1_flag = false;
  bool constraint_set2_flag = false;
  bool constraint_set3_flag = false;
  int seq_parameter_set_id = 0;
  // Starts at 1 (4:2:0), which the standard infers for profiles that don't code it, as 0 would
  // mean monochrome.
  int chroma_format_idc = 1;
  bool separate_colour_plane_flag = false;
  int bit_depth_luma_minus8 = 0;
  int bit_depth_chroma_minus8 = 0;
  bool qpprime_y_zero_transform_bypass_flag = false;
  bool seq_scaling_matrix_present_flag = false;
  // Has meaning only while seq_scaling_matrix_present_flag is set.
  OrcScalingMatrixSyntax scaling;
  int log2_max_frame_num_minus4 = 0;
  int pic_order_cnt_type = 0;
  int log2_max_pic_order_cnt_lsb_minus4 = 0;
  bool delta_pic_order_always_zero_flag = false;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  int num_ref_frames_in_pic_order_cnt_cycle = 0;
  // Only the first num_ref_frames_in_pic_order_cnt_cycle entries count.
  std::array<int32_t, 255> offset_for_ref_frame{};
  int num_ref_frames = 0;
  bool gaps_in_frame_num_value_allowed_flag = false;
  int pic_width_in_mbs_minus1 = 0;
  int pic_height_in_map_units_minus1 = 0;
  bool frame_mbs_only_flag = false;
  bool mb_adaptive_frame_field_flag = false;
  bool direct_8x8_inference_flag = false;
  bool frame_cropping_flag = false;
  // Counted in crop units, not samples. In progressive 4:2:0 a unit is 2 luma samples, so a bottom
  // offset of 4 cuts 1088 rows to 1080.
  int frame_crop_left_offset = 0;
  int frame_crop_right_offset = 0;
  int frame_crop_top_offset = 0;
  int frame_crop_bottom_offset = 0;
  bool vui_parameters_present_flag = false;
  OrcVui vui;

  // The SPS extension (7.3.2.1.2), which only the encoder fills.
  int aux_format_idc = 0;
  int bit_depth_aux_minus8 = 0;
  bool alpha_incr_flag = false;
  int alpha_opaque_value = 0;
  int alpha_transparent_value = 0;
  bool additional_extension_flag = false;

  bool operator==(const OrcSps&) const = default;

  // frame_num wraps at this value: 16 for a coded 0, 65536 for the largest coded value, 12.
  int MaxFrameNum() const { return 1 << (log2_max_frame_num_minus4 + 4); }
  int MaxPicOrderCntLsb() const { return 1 << (log2_max_pic_order_cnt_lsb_minus4 + 4); }
  int PicWidthInMbs() const { return pic_width_in_mbs_minus1 + 1; }
  int PicHeightInMapUnits() const { return pic_height_in_map_units_minus1 + 1; }
  // Without frame_mbs_only_flag a map unit spans two macroblock rows of the frame, so 34 units
  // make 68 rows, or 1088 lines.
  int FrameHeightInMbs() const { return PicHeightInMapUnits() * (frame_mbs_only_flag ? 1 : 2); }
  int FrameSizeInMbs() const { return PicWidthInMbs() * FrameHeightInMbs(); }
};

struct OrcPps {
  int pic_parameter_set_id = 0;
  int seq_parameter_set_id = 0;
  bool entropy_coding_mode_flag = false;
  bool bottom_field_pic_order_in_frame_present_flag = false;
  int num_slice_groups_minus1 = 0;
  // A slice header can override these two counts.
  int num_ref_idx_l0_default_active_minus1 = 0;
  int num_ref_idx_l1_default_active_minus1 = 0;
  bool weighted_pred_flag = false;
  int weighted_bipred_idc = 0;
  // Relative to 26, so 0 stands for a QP of 26, to which each slice adds its own delta.
  int pic_init_qp_minus26 = 0;
  int pic_init_qs_minus26 = 0;
  int chroma_qp_index_offset = 0;
  bool deblocking_filter_control_present_flag = false;
  bool constrained_intra_pred_flag = false;
  bool redundant_pic_cnt_present_flag = false;
  bool transform_8x8_mode_flag = false;
  bool pic_scaling_matrix_present_flag = false;
  OrcScalingMatrixSyntax scaling;
  // For Cr, while chroma_qp_index_offset is for Cb. By the standard, an absent one equals the Cb
  // offset, not 0.
  int second_chroma_qp_index_offset = 0;
};

}  // namespace orcane
