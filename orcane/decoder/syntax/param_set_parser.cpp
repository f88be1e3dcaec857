/*
 * Turns SPS and PPS units into structures, checking ranges while reading. The helpers of one call
 * share an OrcSyntaxReader whose status collects failures: a value out of range reads as the
 * lowest one allowed, parsing goes on, and the entry point reports the failure when it asks for
 * the status. An SPS must be stored before a PPS that names it is parsed, because its profile
 * decides how the PPS ends. The helpers run in bitstream order, and some use fields that earlier
 * ones have filled in.
 */
#include "orcane/decoder/syntax/param_set_parser.h"

#include <algorithm>

#include "orcane/common/levels.h"
#include "orcane/common/slice_header.h"
#include "orcane/decoder/syntax/geometry.h"
#include "orcane/decoder/syntax/syntax_reader.h"
#include "orcane/decoder/syntax/vui_parser.h"

namespace orcane {
namespace {

constexpr int kMaxPicSizeInMapUnits = kLevelLimits.back().maxFs;
constexpr int kMaxReferenceMapUnits = kLevelLimits.back().maxDpbMbs;
constexpr int kMaxLog2Minus4 = 12;
// A map unit covers at most 32 luma rows, so no larger offset could leave a visible picture, even
// when counted in single samples.
constexpr int kMaxCropOffset = 32 * kMaxPicSizeInMapUnits;
constexpr int kMaxChromaQpOffset = 12;

void ParseNalHeader(OrcSyntaxReader& in, OrcNalType type) {
  const uint8_t header = in.NalHeader();
  in.Require(NalRefIdcOf(header) != 0 && NalTypeOf(header) == type);
}

// Returns useDefaultScalingMatrixFlag (7.3.2.1.1.1).
bool OrcParseScalingList(OrcSyntaxReader& in, std::span<uint8_t> list) {
  uint8_t lastScale = 8;
  for (auto entry = list.begin(); entry != list.end(); ++entry) {
    // The cast wraps modulo 256, as the standard's prediction does: 200 with a delta of 100 gives
    // 44, and 8 with a delta of -8 gives the 0 that ends the list.
    const auto nextScale = static_cast<uint8_t>(lastScale + in.Se(-128, 127));
    if (nextScale == 0) {
      // No deltas are coded after a 0, so the last scale fills the rest. If the very first entry
      // is 0, the list becomes all 8s and the result is true.
      std::fill(entry, list.end(), lastScale);
      return entry == list.begin();
    }
    *entry = lastScale = nextScale;
  }
  return false;
}

// Lists 0 to 5 are 4x4 and lists 6 and 7 are 8x8, so listCount is 6 or 8.
void ParseScalingMatrix(OrcSyntaxReader& in, int listCount, OrcScalingMatrixSyntax& matrix) {
  for (int i = 0; i < listCount; ++i) {
    matrix.scaling_list_present_flag[i] = in.Flag();
    if (!matrix.scaling_list_present_flag[i]) continue;
    matrix.useDefaultScalingMatrixFlag[i] =
        i < 6 ? OrcParseScalingList(in, matrix.lists.list4x4[i]) : OrcParseScalingList(in, matrix.lists.list8x8[i - 6]);
  }
}

void ParseProfileAndLevel(OrcSyntaxReader& in, OrcSps& sps) {
  sps.profile_idc = in.U(8);
  in.Require(sps.profile_idc == kProfileBaseline || sps.profile_idc == kProfileMain ||
             sps.profile_idc == kProfileExtended || sps.profile_idc == kProfileHigh);
  sps.constraint_set0_flag = in.Flag();
  sps.constraint_set1_flag = in.Flag();
  sps.constraint_set2_flag = in.Flag();
  sps.constraint_set3_flag = in.Flag();
  in.U(4);  // further constraints and reserved bits
  sps.level_idc = in.U(8);
}

void ParseHighProfileFormat(OrcSyntaxReader& in, OrcSps& sps) {
  // A maximum of 1 admits monochrome and 4:2:0. Without 4:4:4, no separate_colour_plane_flag
  // follows and there are 8 scaling lists, not 12.
  sps.chroma_format_idc = in.Ue(1);
  sps.bit_depth_luma_minus8 = in.Ue(0);
  sps.bit_depth_chroma_minus8 = in.Ue(0);
  sps.qpprime_y_zero_transform_bypass_flag = in.U(1, 0);
  sps.seq_scaling_matrix_present_flag = in.Flag();
  if (sps.seq_scaling_matrix_present_flag) ParseScalingMatrix(in, 8, sps.scaling);
}

void ParsePicOrderCount(OrcSyntaxReader& in, OrcSps& sps) {
  sps.pic_order_cnt_type = in.Ue(2);
  if (sps.pic_order_cnt_type == 0) sps.log2_max_pic_order_cnt_lsb_minus4 = in.Ue(kMaxLog2Minus4);
  if (sps.pic_order_cnt_type != 1) return;
  sps.delta_pic_order_always_zero_flag = in.Flag();
  sps.offset_for_non_ref_pic = in.Se32();
  sps.offset_for_top_to_bottom_field = in.Se32();
  // The array's size is the limit, so the loop below stays inside it; a larger count reads as 0.
  sps.num_ref_frames_in_pic_order_cnt_cycle = in.Ue(static_cast<int>(sps.offset_for_ref_frame.size()));
  for (int i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) sps.offset_for_ref_frame[i] = in.Se32();
}

void ParseFrameFormat(OrcSyntaxReader& in, OrcSps& sps) {
  sps.pic_width_in_mbs_minus1 = in.Ue(kMaxPicSizeInMapUnits - 1);
  // Dividing by the width bounds the area: with a limit of 36864 and a width of 120, up to 307 map
  // units are allowed. The width is at least 1 even after a bad value, so the division is defined.
  sps.pic_height_in_map_units_minus1 = in.Ue(kMaxPicSizeInMapUnits / sps.PicWidthInMbs() - 1);
  in.Require(int64_t{sps.num_ref_frames} * sps.PicWidthInMbs() * sps.PicHeightInMapUnits() <= kMaxReferenceMapUnits);
  sps.frame_mbs_only_flag = in.Flag();
  // The && also decides whether a bit is consumed, as the flag is coded only when
  // frame_mbs_only_flag is 0.
  sps.mb_adaptive_frame_field_flag = !sps.frame_mbs_only_flag && in.Flag();
  sps.direct_8x8_inference_flag = in.Flag();
  sps.frame_cropping_flag = in.Flag();
  if (!sps.frame_cropping_flag) return;
  sps.frame_crop_left_offset = in.Ue(kMaxCropOffset);
  sps.frame_crop_right_offset = in.Ue(kMaxCropOffset);
  sps.frame_crop_top_offset = in.Ue(kMaxCropOffset);
  sps.frame_crop_bottom_offset = in.Ue(kMaxCropOffset);
  const OrcPicGeometry geometry = OrcDecPictureGeometry(sps);
  // Offsets can each be within their limit and together still remove the whole picture.
  in.Require(geometry.VisibleWidth() > 0 && geometry.VisibleHeight() > 0);
}

void ParseHighProfileTools(OrcSyntaxReader& in, OrcPps& pps) {
  pps.transform_8x8_mode_flag = in.Flag();
  pps.pic_scaling_matrix_present_flag = in.Flag();
  if (pps.pic_scaling_matrix_present_flag) ParseScalingMatrix(in, pps.transform_8x8_mode_flag ? 8 : 6, pps.scaling);
  pps.second_chroma_qp_index_offset = in.Se(-kMaxChromaQpOffset, kMaxChromaQpOffset);
}

}  // namespace

OrcStatus OrcParseSps(std::span<const uint8_t> unit, OrcSps& sps) {
  OrcBitReader bits;
  ORC_TRY(bits.OrcBitsReaderInit(unit));
  OrcSyntaxReader in(bits);
  sps = {};

  ParseNalHeader(in, kNalSps);
  ParseProfileAndLevel(in, sps);
  const OrcLevelLimits* level = OrcFindLevel(sps.level_idc, sps.constraint_set3_flag);
  if (!level) return OrcErrBadData;
  sps.seq_parameter_set_id = in.Ue(kMaxSpsCount - 1);
  if (sps.profile_idc == kProfileHigh) ParseHighProfileFormat(in, sps);
  sps.log2_max_frame_num_minus4 = in.Ue(kMaxLog2Minus4);
  ParsePicOrderCount(in, sps);
  sps.num_ref_frames = in.Ue(kMaxDpbFrames);
  sps.gaps_in_frame_num_value_allowed_flag = in.Flag();
  ParseFrameFormat(in, sps);

  // The defaults need the profile, level and frame size, and must come before OrcParseVui, which
  // overwrites what is coded.
  sps.vui = OrcParseVuiLevelDefaults(sps, *level);
  sps.vui_parameters_present_flag = in.Flag();
  if (sps.vui_parameters_present_flag) OrcParseVui(in, sps.num_ref_frames, sps.vui);
  return in.Status();
}

OrcStatus OrcDecParseSpsOnly(std::span<const uint8_t> unit, OrcPicGeometry& geometry) {
  OrcSps sps;
  ORC_TRY(OrcParseSps(unit, sps));
  geometry = OrcDecPictureGeometry(sps);
  return OrcOk;
}

OrcStatus OrcParsePps(std::span<const uint8_t> unit, const OrcParamSetStore& store, OrcPps& pps) {
  OrcBitReader bits;
  ORC_TRY(bits.OrcBitsReaderInit(unit));
  OrcSyntaxReader in(bits);
  pps = {};

  ParseNalHeader(in, kNalPps);
  pps.pic_parameter_set_id = in.Ue(kMaxPpsCount - 1);
  pps.seq_parameter_set_id = in.Ue(kMaxSpsCount - 1);
  const OrcSps* sps = store.OrcParseFindSps(pps.seq_parameter_set_id);
  if (!sps) return OrcErrBadData;
  pps.entropy_coding_mode_flag = in.Flag();
  pps.bottom_field_pic_order_in_frame_present_flag = in.Flag();
  const bool hasSliceGroups = in.Ue32() != 0;
  // Asked here so that a damaged unit gives OrcErrBadData instead of being taken for one with
  // slice groups.
  ORC_TRY(in.Status());
  if (hasSliceGroups) return OrcErrFormat;

  pps.num_ref_idx_l0_default_active_minus1 = in.Ue(kMaxRefIdxCount - 1);
  pps.num_ref_idx_l1_default_active_minus1 = in.Ue(kMaxRefIdxCount - 1);
  pps.weighted_pred_flag = in.Flag();
  pps.weighted_bipred_idc = in.U(2, 2);
  pps.pic_init_qp_minus26 = in.Se(-26, 25);
  pps.pic_init_qs_minus26 = in.Se(-26, 25);
  // The second offset equals the first unless the optional High profile tail replaces it.
  pps.chroma_qp_index_offset = pps.second_chroma_qp_index_offset = in.Se(-kMaxChromaQpOffset, kMaxChromaQpOffset);
  pps.deblocking_filter_control_present_flag = in.Flag();
  pps.constrained_intra_pred_flag = in.Flag();
  pps.redundant_pic_cnt_present_flag = in.Flag();
  if (sps->profile_idc == kProfileHigh && in.OrcBitsMoreRbspData()) ParseHighProfileTools(in, pps);
  in.Flag();  // the stop bit must lie inside the unit
  return in.Status();
}

}  // namespace orcane
