// The text form of an analysed stream.

#include <algorithm>
#include <cinttypes>
#include <string_view>

#include "orcane/tools/stream_analyser.h"

namespace orcane {
namespace {

// The values line up at a tab width of four.
void PrintField(std::FILE* out, std::string_view name, int value) {
  // A name starts at column 4, after the tab, and its value belongs at column 44. profile_idc has
  // 11 characters, which gives (40 - 11 + 3) / 4 = 8 tabs, the first from column 15 to 16. A name
  // of 40 characters or more gets a single tab, so bottom_field_pic_order_in_frame_present_flag
  // with its 44 puts the value at 52.
  constexpr int kNameColumns = 40;
  // %s needs a terminating zero, which a string_view does not promise; the names passed here are
  // literals made by the macro below.
  std::fprintf(out, "\t%s", name.data());
  const int tabs = std::max((kNameColumns - static_cast<int>(name.size()) + 3) / 4, 1);
  for (int i = 0; i < tabs; ++i) std::fputc('\t', out);
  std::fprintf(out, "= %d\n", value);
}

// Makes the printed name and the value from the same token, and relies on the enclosing function
// calling its parameters `out` and `syntax`.
#define ORC_PRINT_FIELD(field) PrintField(out, #field, syntax.field)

void Print(std::FILE* out, const OrcSps& syntax) {
  ORC_PRINT_FIELD(profile_idc);
  ORC_PRINT_FIELD(constraint_set0_flag);
  ORC_PRINT_FIELD(constraint_set1_flag);
  ORC_PRINT_FIELD(constraint_set2_flag);
  ORC_PRINT_FIELD(constraint_set3_flag);
  ORC_PRINT_FIELD(level_idc);
  ORC_PRINT_FIELD(seq_parameter_set_id);
  ORC_PRINT_FIELD(chroma_format_idc);
  ORC_PRINT_FIELD(bit_depth_luma_minus8);
  ORC_PRINT_FIELD(bit_depth_chroma_minus8);
  ORC_PRINT_FIELD(qpprime_y_zero_transform_bypass_flag);
  ORC_PRINT_FIELD(seq_scaling_matrix_present_flag);
  ORC_PRINT_FIELD(log2_max_frame_num_minus4);
  ORC_PRINT_FIELD(pic_order_cnt_type);
  ORC_PRINT_FIELD(log2_max_pic_order_cnt_lsb_minus4);
  ORC_PRINT_FIELD(delta_pic_order_always_zero_flag);
  ORC_PRINT_FIELD(offset_for_non_ref_pic);
  ORC_PRINT_FIELD(offset_for_top_to_bottom_field);
  // Only the number of offsets in the cycle is printed, not the offsets.
  ORC_PRINT_FIELD(num_ref_frames_in_pic_order_cnt_cycle);
  ORC_PRINT_FIELD(num_ref_frames);
  ORC_PRINT_FIELD(gaps_in_frame_num_value_allowed_flag);
  ORC_PRINT_FIELD(pic_width_in_mbs_minus1);
  // When frame_mbs_only_flag is 0, a map unit covers two macroblock rows of a frame, so 33 stands
  // for (33 + 1) * 2 = 68 rows, or 1088 lines.
  ORC_PRINT_FIELD(pic_height_in_map_units_minus1);
  ORC_PRINT_FIELD(frame_mbs_only_flag);
  ORC_PRINT_FIELD(mb_adaptive_frame_field_flag);
  ORC_PRINT_FIELD(direct_8x8_inference_flag);
  ORC_PRINT_FIELD(frame_cropping_flag);
  ORC_PRINT_FIELD(frame_crop_left_offset);
  ORC_PRINT_FIELD(frame_crop_right_offset);
  ORC_PRINT_FIELD(frame_crop_top_offset);
  ORC_PRINT_FIELD(frame_crop_bottom_offset);
  ORC_PRINT_FIELD(vui_parameters_present_flag);
}

void Print(std::FILE* out, const OrcPps& syntax) {
  ORC_PRINT_FIELD(pic_parameter_set_id);
  ORC_PRINT_FIELD(seq_parameter_set_id);
  ORC_PRINT_FIELD(entropy_coding_mode_flag);
  ORC_PRINT_FIELD(bottom_field_pic_order_in_frame_present_flag);
  ORC_PRINT_FIELD(num_slice_groups_minus1);
  ORC_PRINT_FIELD(num_ref_idx_l0_default_active_minus1);
  ORC_PRINT_FIELD(num_ref_idx_l1_default_active_minus1);
  ORC_PRINT_FIELD(weighted_pred_flag);
  ORC_PRINT_FIELD(weighted_bipred_idc);
  // A slice's QP is 26 + this value + its slice_qp_delta: 2 here and -3 there give 25.
  ORC_PRINT_FIELD(pic_init_qp_minus26);
  ORC_PRINT_FIELD(pic_init_qs_minus26);
  ORC_PRINT_FIELD(chroma_qp_index_offset);
  ORC_PRINT_FIELD(deblocking_filter_control_present_flag);
  ORC_PRINT_FIELD(constrained_intra_pred_flag);
  ORC_PRINT_FIELD(redundant_pic_cnt_present_flag);
  ORC_PRINT_FIELD(transform_8x8_mode_flag);
  ORC_PRINT_FIELD(pic_scaling_matrix_present_flag);
  ORC_PRINT_FIELD(second_chroma_qp_index_offset);
}

void Print(std::FILE* out, const OrcSliceHeader& syntax) {
  ORC_PRINT_FIELD(first_mb_in_slice);
  ORC_PRINT_FIELD(slice_type);
  ORC_PRINT_FIELD(pic_parameter_set_id);
  ORC_PRINT_FIELD(frame_num);
  ORC_PRINT_FIELD(field_pic_flag);
  ORC_PRINT_FIELD(bottom_field_flag);
  ORC_PRINT_FIELD(idr_pic_id);
  ORC_PRINT_FIELD(pic_order_cnt_lsb);
  ORC_PRINT_FIELD(delta_pic_order_cnt_bottom);
  ORC_PRINT_FIELD(delta_pic_order_cnt[0]);
  ORC_PRINT_FIELD(delta_pic_order_cnt[1]);
  ORC_PRINT_FIELD(redundant_pic_cnt);
  ORC_PRINT_FIELD(direct_spatial_mv_pred_flag);
  ORC_PRINT_FIELD(num_ref_idx_active_override_flag);
  ORC_PRINT_FIELD(num_ref_idx_active_minus1[0]);
  ORC_PRINT_FIELD(num_ref_idx_active_minus1[1]);
  ORC_PRINT_FIELD(cabac_init_idc);
  ORC_PRINT_FIELD(slice_qp_delta);
  ORC_PRINT_FIELD(disable_deblocking_filter_idc);
  // Half the offset that the deblocking filter uses: 3 stands for 6.
  ORC_PRINT_FIELD(slice_alpha_c0_offset_div2);
  ORC_PRINT_FIELD(slice_beta_offset_div2);
}

#undef ORC_PRINT_FIELD

}  // namespace

// Works before and after the grouping: a record is then a unit or a picture, whose header is that
// of its first slice. A parameter set that was not read is left out.
void OrcDumpParamSets(const OrcDumpStats& stats, std::FILE* out) {
  if (stats.firstSps) {
    std::fputs("\nSPS0:\n", out);
    Print(out, *stats.firstSps);
  }
  if (stats.firstPps) {
    std::fputs("PPS0:\n", out);
    Print(out, *stats.firstPps);
  }
  int index = 0;
  for (const OrcDumpRecord& record : stats.records) {
    std::fprintf(out, "###%8d,  offset: %8" PRIu64 ", size: %8" PRIu64 ", naluType: %8d, nal_reference_idc: %8d\n",
                 index++, record.position, record.size, record.nal_unit_type, record.nal_ref_idc);
    // Records without a parsed slice header end with the line above, but the index still counts
    // them.
    if (!record.hasHeader) continue;
    std::fputs("            SliceHeader:\n", out);
    Print(out, record.header);
  }
}

}  // namespace orcane
