/*
 * Translates a parsed picture and its slices into the DXVA2 records for H.264. The picture record
 * starts zeroed and is filled from the SPS, the PPS, the references and the first slice in turn.
 * Slices are described in a short form, which only locates the data, or a long form, which adds
 * the header fields and the finished reference lists built by ref_lists.cpp. RefFrameList keeps
 * the order of the picture's references, so a position in one is also a position in the other. The
 * functions keep no state and return their records by value.
 */
#include "codecs/dxva/picture_records.h"

#include <algorithm>
#include <cstring>

#include "codecs/dxva/ref_lists.h"

namespace kestrix::dxva {
namespace {

// Every bit set marks an unused entry in DXVA. Zero would not do, as it names surface 0.
constexpr uint8_t kNoPicture = 0xff;
// Sixteen is the neutral weight in H.264 scaling lists.
constexpr uint8_t kFlatScale = 16;
constexpr uint32_t kFirstLevelWithoutSmallBipred = 31;  // H.264 Table A-4

// The index has seven bits and the flag takes the eighth: index 5 with the flag gives 0x85.
DXVA_PicEntry_H264 PicEntry(int32_t index, bool flag = false) {
  DXVA_PicEntry_H264 entry{};
  entry.Index7Bits = index;
  entry.AssociatedFlag = flag;
  return entry;
}

void FillFromSps(const AVC_SPS& sps, DXVA_PicParams_H264& out) {
  out.wFrameWidthInMbsMinus1 = sps.pic_width_in_mbs_minus1;
  out.wFrameHeightInMbsMinus1 = sps.pic_height_in_map_units_minus1;
  out.num_ref_frames = sps.num_ref_frames;
  out.MbaffFrameFlag = sps.mb_adaptive_frame_field_flag;
  out.residual_colour_transform_flag = sps.separate_colour_plane_flag;
  out.chroma_format_idc = sps.chroma_format_idc;
  out.frame_mbs_only_flag = sps.frame_mbs_only_flag;
  // Level 3.1 is coded as 31, so it sets the flag, while level 3 with 30 does not.
  out.MinLumaBipredSize8x8Flag = sps.level_idc >= kFirstLevelWithoutSmallBipred;
  out.bit_depth_luma_minus8 = sps.bit_depth_luma_minus8;
  out.bit_depth_chroma_minus8 = sps.bit_depth_chroma_minus8;
  out.log2_max_frame_num_minus4 = sps.log2_max_frame_num_minus4;
  out.pic_order_cnt_type = sps.pic_order_cnt_type;
  out.log2_max_pic_order_cnt_lsb_minus4 = sps.log2_max_pic_order_cnt_lsb_minus4;
  out.delta_pic_order_always_zero_flag = sps.delta_pic_order_always_zero_flag;
  out.direct_8x8_inference_flag = sps.direct_8x8_inference_flag;
}

void FillFromPps(const AVC_PPS& pps, DXVA_PicParams_H264& out) {
  out.constrained_intra_pred_flag = pps.constrained_intra_pred_flag;
  out.weighted_pred_flag = pps.weighted_pred_flag;
  out.weighted_bipred_idc = pps.weighted_bipred_idc;
  out.transform_8x8_mode_flag = pps.transform_8x8_mode_flag;
  out.pic_init_qs_minus26 = pps.pic_init_qs_minus26;
  out.chroma_qp_index_offset = pps.chroma_qp_index_offset;
  out.second_chroma_qp_index_offset = pps.second_chroma_qp_index_offset;
  out.pic_init_qp_minus26 = pps.pic_init_qp_minus26;
  out.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_active_minus1[0];
  out.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_active_minus1[1];
  out.entropy_coding_mode_flag = pps.entropy_coding_mode_flag;
  out.pic_order_present_flag = pps.pic_order_present_flag;
  out.num_slice_groups_minus1 = pps.num_slice_groups_minus1;
  out.slice_group_map_type = pps.slice_group_map_type;
  out.deblocking_filter_control_present_flag = pps.deblocking_filter_control_present_flag;
  out.redundant_pic_cnt_present_flag = pps.redundant_pic_cnt_present_flag;
  out.slice_group_change_rate_minus1 = pps.slice_group_change_rate_minus1;
}

// The target must come zeroed, because the reference flags are combined into it with |=. It has
// places for 16 references.
void FillReferences(const AVC_References& references, DXVA_PicParams_H264& out) {
  // Fills all places first, so those beyond the count stay marked as unused.
  std::memset(out.RefFrameList, kNoPicture, sizeof out.RefFrameList);
  for (size_t j = 0; j < references.count; ++j) {
    const AVC_RLMEntry& entry = *references.entries[j];
    out.RefFrameList[j] = PicEntry(entry.surfaceIndex, entry.isLongTerm);
    out.FieldOrderCntList[j][0] = entry.counts.TopFieldOrderCnt;
    out.FieldOrderCntList[j][1] = entry.counts.BottomFieldOrderCnt;
    // The meaning of the number follows the flag set in RefFrameList: a long-term index for
    // long-term entries, a frame number for the others.
    out.FrameNumList[j] = static_cast<uint16_t>(entry.isLongTerm ? entry.LongTermFrameIdx : entry.FrameNum);
    // Each reference owns two bits, the top field in the lower one. Entry 3 with both fields in
    // use adds 3 << 6, which is 0xC0; 16 entries fill the 32 bits exactly.
    out.UsedForReferenceFlags |= (entry.fieldIsReference[0] + 2u * entry.fieldIsReference[1]) << 2 * j;
  }
}

// Both slice records begin with these members, so one template serves them. All other members are
// zeroed.
template <class SliceControl>
SliceControl Located(const SubmittedSlice& slice) {
  SliceControl out{};
  out.BSNALunitDataLocation = slice.dataLocation;
  out.SliceBytesInBuffer = slice.dataSize;
  return out;
}

}  // namespace

// Needs at least one slice. The values taken from the first slice must be the same in all slices
// of a picture according to H.264.
DXVA_PicParams_H264 fillPictureParameters(const SubmittedPicture& picture) {
  DXVA_PicParams_H264 out{};
  FillFromSps(picture.sps, out);
  FillFromPps(picture.pps, out);
  FillReferences(picture.references, out);

  const SubmittedSlice& first = picture.slices.front();
  out.CurrPic = PicEntry(picture.surfaceIndex);
  out.CurrFieldOrderCnt[0] = picture.counts.TopFieldOrderCnt;
  out.CurrFieldOrderCnt[1] = picture.counts.BottomFieldOrderCnt;
  out.frame_num = first.header.frame_num;
  out.field_pic_flag = first.header.field_pic_flag;
  out.RefPicFlag = first.nal.IsReference();
  // One slice of another type is enough to clear the flag.
  out.IntraPicFlag = std::all_of(picture.slices.begin(), picture.slices.end(),
                                 [](const AVC_Slice& slice) { return slice.header.slice_type == AVC_SliceHeader::kI; });
  out.MbsConsecutiveFlag = 1;
  out.ContinuationFlag = 1;  // the record goes on after this member
  out.Reserved16Bits = 3;    // as drivers expect it
  return out;
}

DXVA_Qmatrix_H264 FlatQuantizationMatrix() {
  DXVA_Qmatrix_H264 out;
  // memset works here because the matrix record consists of nothing but one-byte weights.
  std::memset(&out, kFlatScale, sizeof out);
  return out;
}

DXVA_Slice_H264_Short ShortSliceControl(const SubmittedSlice& slice) { return Located<DXVA_Slice_H264_Short>(slice); }

// The header must have been parsed in full, as its fields are copied unchanged. An empty result
// means that a reordering command named a picture that is not among the references; no partial
// record gets out.
std::optional<DXVA_Slice_H264_Long> LongSliceControl(const SubmittedPicture& picture, const SubmittedSlice& slice,
                                                     bool listsHoldSurfaces) {
  const AVC_SliceHeader& header = slice.header;
  auto out = Located<DXVA_Slice_H264_Long>(slice);
  out.first_mb_in_slice = header.first_mb_in_slice;
  out.BitOffsetToSliceData = slice.headerBits;
  out.slice_type = header.slice_type;
  out.num_ref_idx_l0_active_minus1 = header.num_ref_idx_active_minus1[0];
  out.num_ref_idx_l1_active_minus1 = header.num_ref_idx_active_minus1[1];
  out.slice_alpha_c0_offset_div2 = header.slice_alpha_c0_offset_div2;
  out.slice_beta_offset_div2 = header.slice_beta_offset_div2;
  out.slice_qp_delta = header.slice_qp_delta;
  out.redundant_pic_cnt = header.redundant_pic_cnt;
  out.direct_spatial_mv_pred_flag = header.direct_spatial_mv_pred_flag;
  out.cabac_init_idc = header.cabac_init_idc;
  out.disable_deblocking_filter_idc = header.disable_deblocking_filter_idc;

  // Covers both lists, so list 1 of a P slice and the places after the last entry read as unused.
  std::memset(out.RefPicList, kNoPicture, sizeof out.RefPicList);
  AVC_RefLists lists = buildInitialRefLists(picture.references, header, picture.counts.TopFieldOrderCnt);
  // The commands of the header are applied to the initial order, so each list has to be built
  // before it is reordered.
  for (int list = 0; list < header.ListCount(); ++list) {
    if (!reorder_list(picture.references, picture.sps, header, list, lists[list])) return std::nullopt;
    std::transform(lists[list].begin(), lists[list].end(), out.RefPicList[list], [&](AVC_RefListEntry position) {
      // For a reference at position 2 that lies in surface 7, the entry is 7 or 2 depending on
      // listsHoldSurfaces.
      return PicEntry(listsHoldSurfaces ? picture.references.entries[position]->surfaceIndex : position);
    });
  }
  return out;
}

}  // namespace kestrix::dxva
