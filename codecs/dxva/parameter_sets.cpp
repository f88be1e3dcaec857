// The NAL unit header and the parameter sets (H.264 7.3.1, 7.3.2, E.1).

#include <algorithm>

#include "codecs/dxva/avc_rbsp.h"

namespace kestrix::dxva {
namespace {

// Both log2 fields that use this limit describe counters of 4 to 16 bits.
constexpr uint32_t kMaxLog2Minus4 = 12;
// Accepts sample depths of 8 to 12 bits.
constexpr uint32_t kMaxBitDepthMinus8 = 4;
constexpr int32_t kMaxChromaQpOffset = 12;
constexpr uint32_t kExtendedSar = 255;

// The order gives the values 0 to 6 of slice_group_map_type and must not change.
enum SliceGroupMapType : uint32_t { kInterleaved, kDispersed, kForeground, kBoxOut, kRasterScan, kWipe, kExplicit };

bool IsHighProfile(uint32_t profile) {
  return profile == kHigh || profile == kHigh10 || profile == kHigh422 || profile == kHigh444;
}

bool IsKnownProfile(uint32_t profile) {
  return profile == kBaseline || profile == kMain || profile == kExtended || IsHighProfile(profile);
}

// Each entry is coded as a difference from the one before, starting from 8. A scale of 0 ends the
// coded part: no more bits are read and the last scale fills the rest. If that happens at the
// first entry, with a difference of -8, useDefault is set and the list is filled with 8.
bool parseScalingList(RBSP_new& in, std::span<uint8_t> list, bool& useDefault) {
  uint8_t lastScale = 8;
  uint8_t nextScale = 8;
  for (size_t j = 0; j < list.size(); ++j) {
    if (nextScale != 0) {
      int32_t delta_scale;
      if (!in.readSE(delta_scale, INT8_MIN, INT8_MAX)) return false;
      // The cast gives the modulo 256 that the standard asks for: 250 plus 10 becomes 4.
      nextScale = static_cast<uint8_t>(lastScale + delta_scale);
      useDefault = j == 0 && nextScale == 0;
    }
    lastScale = list[j] = nextScale != 0 ? nextScale : lastScale;
  }
  return true;
}

// One index runs through the flags of the 4x4 lists and on through those of the 8x8 lists. A list
// that is not present keeps its flag false and its contents untouched.
bool parseScalingMatrix(RBSP_new& in, bool with8x8, AVC_ScalingMatrix& matrix) {
  const size_t count4x4 = matrix.ScalingList4x4.size();
  for (size_t i = 0; i < count4x4 + (with8x8 ? matrix.ScalingList8x8.size() : 0); ++i) {
    if (!(matrix.scaling_list_present_flag[i] = in.readFlag())) continue;
    const std::span<uint8_t> list =
        i < count4x4 ? std::span<uint8_t>(matrix.ScalingList4x4[i]) : matrix.ScalingList8x8[i - count4x4];
    if (!parseScalingList(in, list, matrix.UseDefaultScalingMatrixFlag[i])) return false;
  }
  return true;
}

bool parseHrdParameters(RBSP_new& in, AVC_HRD& hrd) {
  // The loop below fills cpb_cnt_minus1 + 1 places, so the limit is the last index of the arrays.
  if (!in.readUE(hrd.cpb_cnt_minus1, hrd.cbr_flag.size() - 1)) return false;
  hrd.bit_rate_scale = in.readBits(4);
  hrd.cpb_size_scale = in.readBits(4);
  for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    hrd.bit_rate_value_minus1[i] = in.readUE();
    hrd.cpb_size_value_minus1[i] = in.readUE();
    hrd.cbr_flag[i] = in.readFlag();
  }
  hrd.initial_cpb_removal_delay_length_minus1 = in.readBits(5);
  hrd.cpb_removal_delay_length_minus1 = in.readBits(5);
  hrd.dpb_output_delay_length_minus1 = in.readBits(5);
  hrd.time_offset_length = in.readBits(5);
  return hrd.valid = true;
}

bool parseDisplayInformation(RBSP_new& in, AVC_VUI& vui) {
  // aspect_ratio_idc is stored whatever it is, but a width and height follow in the stream only
  // for the extended value.
  if ((vui.aspect_ratio_info_present_flag = in.readFlag()) && (vui.aspect_ratio_idc = in.readBits(8)) == kExtendedSar) {
    vui.sar_width = in.readBits(16);
    vui.sar_height = in.readBits(16);
  }
  if ((vui.overscan_info_present_flag = in.readFlag())) vui.overscan_appropriate_flag = in.readFlag();
  if ((vui.video_signal_type_present_flag = in.readFlag())) {
    vui.video_format = in.readBits(3);
    vui.video_full_range_flag = in.readFlag();
    if ((vui.colour_description_present_flag = in.readFlag())) {
      vui.colour_primaries = in.readBits(8);
      vui.transfer_characteristics = in.readBits(8);
      vui.matrix_coefficients = in.readBits(8);
    }
  }
  if (!(vui.chroma_loc_info_present_flag = in.readFlag())) return true;
  return in.readUE(vui.chroma_sample_loc_type_top_field, 5) && in.readUE(vui.chroma_sample_loc_type_bottom_field, 5);
}

// Stops at the first part that fails, leaving `valid` false although earlier fields are already
// filled in.
bool parseVuiParameters(RBSP_new& in, AVC_VUI& vui) {
  if (!parseDisplayInformation(in, vui)) return false;
  if ((vui.timing_info_present_flag = in.readFlag())) {
    vui.num_units_in_tick = in.readBits(32);
    vui.time_scale = in.readBits(32);
    vui.fixed_frame_rate_flag = in.readFlag();
  }
  if ((vui.nal_hrd_parameters_present_flag = in.readFlag()) && !parseHrdParameters(in, vui.nal_hrd)) return false;
  if ((vui.vcl_hrd_parameters_present_flag = in.readFlag()) && !parseHrdParameters(in, vui.vcl_hrd)) return false;
  // The flag is in the stream if at least one HRD block is. Since a block that fails has already
  // caused a return, `valid` here means the same as present.
  if (vui.nal_hrd.valid || vui.vcl_hrd.valid) vui.low_delay_hrd_flag = in.readFlag();
  vui.pic_struct_present_flag = in.readFlag();
  if ((vui.bitstream_restriction_flag = in.readFlag())) {
    vui.motion_vectors_over_pic_boundaries_flag = in.readFlag();
    vui.max_bytes_per_pic_denom = in.readUE();
    vui.max_bits_per_mb_denom = in.readUE();
    vui.log2_max_mv_length_horizontal = in.readUE();
    vui.log2_max_mv_length_vertical = in.readUE();
    vui.num_reorder_frames = in.readUE();
    vui.max_dec_frame_buffering = in.readUE();
  }
  return vui.valid = true;
}

bool parseSampleFormat(RBSP_new& in, AVC_SPS& sps) {
  // Profiles other than the high ones do not send the format; it is 4:2:0 for them, and the bit
  // depths stay at 8 through the zeros of the cleared set.
  sps.chroma_format_idc = 1;
  if (!IsHighProfile(sps.profile_idc)) return true;
  if (!in.readUE(sps.chroma_format_idc, 3)) return false;
  if (sps.chroma_format_idc == 3) sps.separate_colour_plane_flag = in.readFlag();
  if (!in.readUE(sps.bit_depth_luma_minus8, kMaxBitDepthMinus8)) return false;
  if (!in.readUE(sps.bit_depth_chroma_minus8, kMaxBitDepthMinus8)) return false;
  sps.qpprime_y_zero_transform_bypass_flag = in.readFlag();
  sps.seq_scaling_matrix_present_flag = in.readFlag();
  return !sps.seq_scaling_matrix_present_flag || parseScalingMatrix(in, true, sps.scaling);
}

// Type 0 needs only the size of the low bits and type 2 nothing at all. What follows the two early
// returns belongs to type 1.
bool parseOrderCountRule(RBSP_new& in, AVC_SPS& sps) {
  if (!in.readUE(sps.pic_order_cnt_type, 2)) return false;
  if (sps.pic_order_cnt_type == 0) return in.readUE(sps.log2_max_pic_order_cnt_lsb_minus4, kMaxLog2Minus4);
  if (sps.pic_order_cnt_type == 2) return true;
  sps.delta_pic_order_always_zero_flag = in.readFlag();
  sps.offset_for_non_ref_pic = in.readSE();
  sps.offset_for_top_to_bottom_field = in.readSE();
  // This is a count, not an index, so the full size of the array is allowed. The check must come
  // before generate_n, which writes that many values.
  if (!in.readUE(sps.num_ref_frames_in_pic_order_cnt_cycle, sps.offset_for_ref_frame.size())) return false;
  std::generate_n(sps.offset_for_ref_frame.begin(), sps.num_ref_frames_in_pic_order_cnt_cycle,
                  [&] { return in.readSE(); });
  return true;
}

void parseGeometry(RBSP_new& in, AVC_SPS& sps) {
  sps.pic_width_in_mbs_minus1 = in.readUE();
  sps.pic_height_in_map_units_minus1 = in.readUE();
  // The macroblock-adaptive flag is sent only when field macroblocks are possible; otherwise it
  // stays false.
  if (!(sps.frame_mbs_only_flag = in.readFlag())) sps.mb_adaptive_frame_field_flag = in.readFlag();
  sps.direct_8x8_inference_flag = in.readFlag();
  if ((sps.frame_cropping_flag = in.readFlag())) {
    sps.frame_crop_left_offset = in.readUE();
    sps.frame_crop_right_offset = in.readUE();
    sps.frame_crop_top_offset = in.readUE();
    sps.frame_crop_bottom_offset = in.readUE();
  }
}

// Depends on the picture size in the SPS, which therefore has to be parsed already. A single slice
// group has no map, and nothing more is read for it.
bool parseSliceGroups(RBSP_new& in, const AVC_SPS& sps, AVC_PPS& pps) {
  if (!in.readUE(pps.num_slice_groups_minus1, pps.run_length_minus1.size() - 1)) return false;
  if (pps.num_slice_groups_minus1 == 0) return true;
  if (!in.readUE(pps.slice_group_map_type, kExplicit)) return false;

  // Map units are numbered from 0: a picture of 11 by 9 units has 99 of them, and the last is 98.
  const uint64_t lastUnit = sps.PicSizeInMapUnits() - 1;
  switch (pps.slice_group_map_type) {
    case kInterleaved:
      for (uint32_t i = 0; i <= pps.num_slice_groups_minus1; ++i) {
        if (!in.readUE(pps.run_length_minus1[i], lastUnit)) return false;
      }
      return true;
    case kDispersed:
      return true;
    case kForeground:
      // There is one rectangle fewer than there are groups, because the last group takes whatever
      // the rectangles leave.
      for (uint32_t i = 0; i < pps.num_slice_groups_minus1; ++i) {
        pps.top_left[i] = in.readUE();
        if (!in.readUE(pps.bottom_right[i], lastUnit) || pps.top_left[i] > pps.bottom_right[i]) return false;
        // Comparing the unit numbers does not settle the columns. In a picture 11 wide, 13 is row
        // 1, column 2 and 34 is row 3, column 1: 13 is below 34, yet the left edge would lie right
        // of the right edge.
        if (pps.top_left[i] % sps.PicWidthInMbs() > pps.bottom_right[i] % sps.PicWidthInMbs()) return false;
      }
      return true;
    case kExplicit:
      // Explicit maps are refused. The unit identifiers are not read, and the PPS stays invalid.
      pps.pic_size_in_map_units_minus1 = in.readUE();
      return false;
    // Box-out, raster scan and wipe share this syntax. Larger types cannot arrive here, as the
    // read above has rejected them.
    default:
      pps.slice_group_change_direction_flag = in.readFlag();
      return in.readUE(pps.slice_group_change_rate_minus1, lastUnit);
  }
}

bool parseSliceDefaults(RBSP_new& in, AVC_PPS& pps) {
  for (uint32_t& count : pps.num_ref_idx_active_minus1) {
    if (!in.readUE(count, kMaxRefIdxCount - 1)) return false;
  }
  pps.weighted_pred_flag = in.readFlag();
  pps.weighted_bipred_idc = in.readBits(2);
  // The operands read from the stream, so their order is the order of the syntax. The two QP
  // ranges correspond to an initial QP of 0 to 51.
  return pps.weighted_bipred_idc <= 2 && in.readSE(pps.pic_init_qp_minus26, -26, 25) &&
         in.readSE(pps.pic_init_qs_minus26, -26, 25) &&
         in.readSE(pps.chroma_qp_index_offset, -kMaxChromaQpOffset, kMaxChromaQpOffset);
}

bool parseHighProfileTail(RBSP_new& in, AVC_PPS& pps) {
  // Must come before the early return: a PPS that ends here uses the first offset for both chroma
  // planes.
  pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
  if (!in.moreRbspData()) return true;
  pps.transform_8x8_mode_flag = in.readFlag();
  pps.pic_scaling_matrix_present_flag = in.readFlag();
  // The 8x8 lists are in the stream only when the 8x8 transform is on.
  if (pps.pic_scaling_matrix_present_flag && !parseScalingMatrix(in, pps.transform_8x8_mode_flag, pps.scaling)) {
    return false;
  }
  return in.readSE(pps.second_chroma_qp_index_offset, -kMaxChromaQpOffset, kMaxChromaQpOffset);
}

// Gives null for an identifier beyond the table, an empty slot, or a set whose parsing failed or
// has not finished.
template <class Set, size_t kSize>
const Set* FindValid(const std::array<const Set*, kSize>& table, uint32_t id) {
  return id < kSize && table[id] && table[id]->valid ? table[id] : nullptr;
}

}  // namespace

const AVC_SPS* AVC_RBSP::findSps(uint32_t id) const { return FindValid(spsTable_, id); }

const AVC_PPS* AVC_RBSP::findPps(uint32_t id) const { return FindValid(ppsTable_, id); }

// Tests only the current position and does not search ahead. The four-byte form is tried first,
// and when neither matches, nothing is consumed.
bool AVC_RBSP::findStartCode() {
  const int length = peekBits(32) == 1 ? 32 : peekBits(24) == 1 ? 24 : 0;
  skipBits(length);
  return length != 0;
}

// Without a start code the remaining fields of `nal` keep their old values.
bool AVC_RBSP::readNalUnitHeader(AVC_NALHeader& nal) {
  if (!(nal.startCodeFound = findStartCode())) return false;
  nal.forbidden_zero_bit = readFlag();
  nal.nal_ref_idc = readBits(2);
  nal.nal_unit_type = readBits(5);
  return true;
}

// The table keeps a pointer to the caller's object, which must therefore stay in place for as long
// as the set can be looked up.
bool AVC_RBSP::parseSeqParameterSet(AVC_SPS& sps) {
  sps = {};
  if (!IsKnownProfile(sps.profile_idc = readBits(8))) return false;
  for (bool& flag : sps.constraint_set_flag) flag = readFlag();
  sps.reserved_zero_4bits = readBits(4);
  sps.level_idc = readBits(8);
  uint32_t seq_parameter_set_id;
  if (!readUE(seq_parameter_set_id, spsTable_.size() - 1)) return false;
  // Entered before the rest is parsed. If that fails, the identifier leads to a set that is not
  // valid, so findSps gives null and not an older set with the same identifier.
  spsTable_[seq_parameter_set_id] = &sps;

  if (!parseSampleFormat(*this, sps) || !readUE(sps.log2_max_frame_num_minus4, kMaxLog2Minus4)) return false;
  if (!parseOrderCountRule(*this, sps) || !readUE(sps.num_ref_frames, kMaxRefFrames)) return false;
  // A stream that announces no reference frames is handled as if it announced one.
  sps.num_ref_frames = std::max(sps.num_ref_frames, 1u);
  sps.gaps_in_frame_num_value_allowed_flag = readFlag();
  parseGeometry(*this, sps);
  sps.vui_parameters_present_flag = readFlag();
  return sps.valid = !sps.vui_parameters_present_flag || parseVuiParameters(*this, sps.vui);
}

// The SPS must have been parsed first, since the slice group syntax depends on it. As with the
// SPS, the table points at the caller's object, and a failure after registration hides any earlier
// PPS with this identifier.
bool AVC_RBSP::parsePicParameterSet(AVC_PPS& pps) {
  pps = {};
  if (!readUE(pps.pic_parameter_set_id, ppsTable_.size() - 1)) return false;
  ppsTable_[pps.pic_parameter_set_id] = &pps;
  // The identifier is read without a limit because findSps turns away those beyond its table.
  const AVC_SPS* sps = findSps(pps.seq_parameter_set_id = readUE());
  if (!sps) return false;

  pps.entropy_coding_mode_flag = readFlag();
  pps.pic_order_present_flag = readFlag();
  if (!parseSliceGroups(*this, *sps, pps) || !parseSliceDefaults(*this, pps)) return false;
  pps.deblocking_filter_control_present_flag = readFlag();
  pps.constrained_intra_pred_flag = readFlag();
  pps.redundant_pic_cnt_present_flag = readFlag();
  return pps.valid = parseHighProfileTail(*this, pps);
}

}  // namespace kestrix::dxva
