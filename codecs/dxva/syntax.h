// The H.264 headers that the hardware decoder reads. Members carry the names of their syntax elements (7.3, E.1) and
// are 0 where an element is absent; `valid` tells whether the parse succeeded.

#pragma once

#include <array>
#include <cstdint>

namespace kestrix::dxva {

// The values are those of profile_idc, and the fixed underlying type matches that member.
enum Profile : uint32_t {
  kBaseline = 66,
  kMain = 77,
  kExtended = 88,
  kHigh = 100,
  kHigh10 = 110,
  kHigh422 = 122,
  kHigh444 = 144,
};

// AVC_RLM keeps one entry more than this, for the current picture. It takes num_ref_frames + 1
// entries from that array, so a larger num_ref_frames must not reach it.
inline constexpr uint32_t kMaxRefFrames = 15;
inline constexpr uint32_t kMaxRefIdxCount = 32;  // in a field; a frame may use half of them

// Like the other structures here it has no default initializers, so a plain local variable holds
// indeterminate values. Create it with {}, which gives the zeros that stand for absent elements.
struct AVC_NALHeader {
  static constexpr uint32_t kNonIdrSlice = 1;
  static constexpr uint32_t kIdrSlice = 5;

  bool startCodeFound;
  bool forbidden_zero_bit;
  uint32_t nal_ref_idc;
  uint32_t nal_unit_type;

  bool IsIdr() const { return nal_unit_type == kIdrSlice; }
  // Types 2 to 4, the data partitions of a slice, do not count as slices here.
  bool IsSlice() const { return IsIdr() || nal_unit_type == kNonIdrSlice; }
  // Only zero or non-zero matters; the size of a non-zero nal_ref_idc has no meaning for marking.
  bool IsReference() const { return nal_ref_idc != 0; }
};

// As coded: in zig-zag order, and without the fall-back rules of Table 7-2.
struct AVC_ScalingMatrix {
  // The first six flags belong to the 4x4 lists and the last two to the 8x8 lists, so the list
  // ScalingList8x8[1] has flag 7.
  std::array<bool, 8> scaling_list_present_flag;
  std::array<std::array<uint8_t, 16>, 6> ScalingList4x4;
  std::array<std::array<uint8_t, 64>, 2> ScalingList8x8;
  std::array<bool, 8> UseDefaultScalingMatrixFlag;
};

struct AVC_HRD {
  bool valid;
  uint32_t cpb_cnt_minus1;
  uint32_t bit_rate_scale, cpb_size_scale;
  // Only the first cpb_cnt_minus1 + 1 elements are in use, in cbr_flag too.
  std::array<uint32_t, 32> bit_rate_value_minus1, cpb_size_value_minus1;
  std::array<bool, 32> cbr_flag;
  uint32_t initial_cpb_removal_delay_length_minus1, cpb_removal_delay_length_minus1, dpb_output_delay_length_minus1;
  uint32_t time_offset_length;
};

struct AVC_VUI {
  bool valid;
  bool aspect_ratio_info_present_flag;
  // The two sar members count only when aspect_ratio_idc is 255; other values select a ratio from
  // a table.
  uint32_t aspect_ratio_idc, sar_width, sar_height;
  bool overscan_info_present_flag, overscan_appropriate_flag;
  bool video_signal_type_present_flag;
  uint32_t video_format;
  bool video_full_range_flag;
  bool colour_description_present_flag;
  uint32_t colour_primaries, transfer_characteristics, matrix_coefficients;
  bool chroma_loc_info_present_flag;
  uint32_t chroma_sample_loc_type_top_field, chroma_sample_loc_type_bottom_field;
  bool timing_info_present_flag;
  // The tick is that of a field, so a frame lasts two: time_scale 50 with num_units_in_tick 1
  // means 25 frames per second.
  uint32_t num_units_in_tick, time_scale;
  bool fixed_frame_rate_flag;
  bool nal_hrd_parameters_present_flag, vcl_hrd_parameters_present_flag;
  AVC_HRD nal_hrd, vcl_hrd;
  bool low_delay_hrd_flag;
  bool pic_struct_present_flag;
  bool bitstream_restriction_flag;
  bool motion_vectors_over_pic_boundaries_flag;
  uint32_t max_bytes_per_pic_denom, max_bits_per_mb_denom;
  uint32_t log2_max_mv_length_horizontal, log2_max_mv_length_vertical;
  uint32_t num_reorder_frames, max_dec_frame_buffering;
};

struct AVC_SPS {
  bool valid;
  uint32_t profile_idc;
  std::array<bool, 4> constraint_set_flag;
  uint32_t reserved_zero_4bits;
  uint32_t level_idc;
  uint32_t chroma_format_idc;  // 1 when absent
  bool separate_colour_plane_flag;
  uint32_t bit_depth_luma_minus8, bit_depth_chroma_minus8;
  bool qpprime_y_zero_transform_bypass_flag;
  bool seq_scaling_matrix_present_flag;
  AVC_ScalingMatrix scaling;
  uint32_t log2_max_frame_num_minus4;
  uint32_t pic_order_cnt_type;
  uint32_t log2_max_pic_order_cnt_lsb_minus4;
  bool delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic, offset_for_top_to_bottom_field;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  // Only the first num_ref_frames_in_pic_order_cnt_cycle elements are used, and that count must
  // not exceed the array, because ExpectedCount() takes a span of that length.
  std::array<int32_t, 255> offset_for_ref_frame;
  uint32_t num_ref_frames;  // a coded 0 is stored as 1
  bool gaps_in_frame_num_value_allowed_flag;
  uint32_t pic_width_in_mbs_minus1, pic_height_in_map_units_minus1;  // not range-checked, nor are the crop offsets
  bool frame_mbs_only_flag;
  bool mb_adaptive_frame_field_flag;
  bool direct_8x8_inference_flag;
  bool frame_cropping_flag;
  uint32_t frame_crop_left_offset, frame_crop_right_offset, frame_crop_top_offset, frame_crop_bottom_offset;
  bool vui_parameters_present_flag;
  AVC_VUI vui;

  // frame_num counts modulo this value: an element of 0 gives 16, and 4 gives 256.
  int32_t MaxFrameNum() const { return 16 << log2_max_frame_num_minus4; }
  // The widening comes before the addition, as a 32-bit sum would wrap from 0xFFFFFFFF to 0.
  uint64_t PicWidthInMbs() const { return uint64_t{pic_width_in_mbs_minus1} + 1; }
  uint64_t PicHeightInMapUnits() const { return uint64_t{pic_height_in_map_units_minus1} + 1; }
  // A map unit is one macroblock if frame_mbs_only_flag is set, and otherwise stands for two in a
  // frame. An interlaced 1920x1088 stream has 120 * 34 = 4080 units but 8160 macroblocks in a
  // frame.
  uint64_t PicSizeInMapUnits() const { return PicWidthInMbs() * PicHeightInMapUnits(); }
};

struct AVC_PPS {
  bool valid;
  uint32_t pic_parameter_set_id, seq_parameter_set_id;
  bool entropy_coding_mode_flag;
  bool pic_order_present_flag;
  uint32_t num_slice_groups_minus1;
  uint32_t slice_group_map_type;
  std::array<uint32_t, 8> run_length_minus1, top_left, bottom_right;
  bool slice_group_change_direction_flag;
  uint32_t slice_group_change_rate_minus1;
  uint32_t pic_size_in_map_units_minus1;
  // Defaults for slices that do not override them; parseActiveCounts() checks them against the
  // limit of the actual slice.
  std::array<uint32_t, 2> num_ref_idx_active_minus1;  // per list
  bool weighted_pred_flag;
  uint32_t weighted_bipred_idc;
  // The QP of a slice is 26 + pic_init_qp_minus26 + its slice_qp_delta.
  int32_t pic_init_qp_minus26, pic_init_qs_minus26, chroma_qp_index_offset;
  bool deblocking_filter_control_present_flag, constrained_intra_pred_flag, redundant_pic_cnt_present_flag;
  bool transform_8x8_mode_flag;
  bool pic_scaling_matrix_present_flag;
  AVC_ScalingMatrix scaling;
  int32_t second_chroma_qp_index_offset;  // chroma_qp_index_offset when absent
};

// Of one list.
struct AVC_RefPicListReordering {
  // The values are the coded ones, and the parser relies on their order: `idc <= kAdd` picks the
  // two commands with a difference as operand.
  enum Idc : uint32_t { kSubtract, kAdd, kLongTerm, kEnd };

  // A command has one operand, and the other one stays 0. The difference is coded less one, so 0
  // means the neighbouring picture number.
  struct Command {
    uint32_t reordering_of_pic_nums_idc;
    uint32_t abs_diff_pic_num_minus1;
    uint32_t long_term_pic_num;
  };

  bool ref_pic_list_reordering_flag;
  uint32_t count;  // without the command that ends the list
  std::array<Command, kMaxRefIdxCount> commands;
};

struct AVC_PredWeightTable {
  // Where a flag is clear, the weights are the inferred ones.
  struct Weights {
    bool luma_weight_flag, chroma_weight_flag;
    int32_t luma_weight, luma_offset;
    std::array<int32_t, 2> chroma_weight, chroma_offset;
  };

  uint32_t luma_log2_weight_denom, chroma_log2_weight_denom;
  // Indexed by list and then by reference index. Both lists share the denominators above.
  std::array<std::array<Weights, kMaxRefIdxCount>, 2> lists;
};

struct AVC_DecRefPicMarking {
  // The values are the coded ones. Here 0 ends the list, unlike in the reordering commands, and
  // the parser refuses what is above the last enumerator, so that one must stay the highest.
  enum Mmco : uint32_t {
    kEnd,
    kUnmarkShortTerm,
    kUnmarkLongTerm,
    kToLongTerm,
    kTrimLongTerm,
    kReset,
    kCurrentToLongTerm
  };

  struct Operation {
    uint32_t memory_management_control_operation;
    uint32_t difference_of_pic_nums_minus1;
    uint32_t long_term_pic_num;
    uint32_t long_term_frame_idx;
    // Coded plus one so that 0 can say that no long-term index is allowed, which ends all
    // long-term references.
    uint32_t max_long_term_frame_idx_plus1;
  };

  // These two are read for IDR pictures only, and the members below for other reference pictures
  // only.
  bool no_output_of_prior_pics_flag, long_term_reference_flag;
  bool adaptive_ref_pic_marking_mode_flag;
  uint32_t mmcoCount;  // without the operation that ends the list
  std::array<Operation, 14> operations;
};

struct AVC_SliceHeader {
  enum Type : uint32_t { kP, kB, kI };

  bool valid;
  uint32_t first_mb_in_slice;
  // Already reduced modulo 5, so a coded 5 is stored as kP.
  uint32_t slice_type;  // a Type
  uint32_t pic_parameter_set_id;
  uint32_t frame_num;
  bool field_pic_flag, bottom_field_flag;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  std::array<int32_t, 2> delta_pic_order_cnt;
  uint32_t redundant_pic_cnt;
  bool direct_spatial_mv_pred_flag;
  bool num_ref_idx_active_override_flag;
  std::array<uint32_t, 2> num_ref_idx_active_minus1;  // per list; the PPS's unless overridden
  std::array<AVC_RefPicListReordering, 2> reordering;
  AVC_PredWeightTable weights;
  AVC_DecRefPicMarking marking;
  uint32_t cabac_init_idc;
  int32_t slice_qp_delta;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2, slice_beta_offset_div2;

  int ListCount() const { return slice_type == kB ? 2 : slice_type == kP ? 1 : 0; }
  // Doubled for a field, whose picture numbers have the form 2 * n or 2 * n + 1: 16 for a frame
  // becomes 32.
  int32_t MaxPicNum(const AVC_SPS& sps) const { return sps.MaxFrameNum() << field_pic_flag; }
};

struct AVC_Slice {
  AVC_NALHeader nal;
  AVC_SliceHeader header;
};

}  // namespace kestrix::dxva
