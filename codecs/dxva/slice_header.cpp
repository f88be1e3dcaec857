// The slice header (H.264 7.3.3).

#include "codecs/dxva/avc_rbsp.h"

namespace kestrix::dxva {
namespace {

// Coded types 5 to 9 repeat 0 to 4, with the promise that all slices of the picture have the same
// type.
constexpr uint32_t kSliceTypeCount = 5;
constexpr uint32_t kMaxLog2WeightDenom = 7;
constexpr int32_t kMaxFilterOffset = 6;

bool parsePictureIdentity(RBSP_new& in, const AVC_SPS& sps, const AVC_NALHeader& nal, AVC_SliceHeader& header) {
  // The width of frame_num comes from the SPS, so the wrong SPS would shift each element after it.
  header.frame_num = in.readBits(sps.log2_max_frame_num_minus4 + 4);
  if (!sps.frame_mbs_only_flag && (header.field_pic_flag = in.readFlag())) header.bottom_field_flag = in.readFlag();

  // A field has one macroblock for each map unit, and an MBAFF frame one pair.
  const bool twoPerUnit = !sps.frame_mbs_only_flag && !header.field_pic_flag && !sps.mb_adaptive_frame_field_flag;
  // Where a map unit spans two macroblocks, the address is halved first. With 100 units, 199
  // becomes 99 and passes, while 200 becomes 100 and fails.
  if (header.first_mb_in_slice >> twoPerUnit >= sps.PicSizeInMapUnits()) return false;
  return !nal.IsIdr() || (header.frame_num == 0 && in.readUE(header.idr_pic_id, UINT16_MAX));
}

void parseOrderCount(RBSP_new& in, const AVC_SPS& sps, const AVC_PPS& pps, AVC_SliceHeader& header) {
  // Only a frame can carry a separate delta for its bottom field. Elements not read here keep the
  // 0 from the cleared header, which decodePicOrderCnt() can then add without a test.
  const bool hasBottomDelta = pps.pic_order_present_flag && !header.field_pic_flag;
  if (sps.pic_order_cnt_type == 0) {
    header.pic_order_cnt_lsb = in.readBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (hasBottomDelta) header.delta_pic_order_cnt_bottom = in.readSE();
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    header.delta_pic_order_cnt[0] = in.readSE();
    if (hasBottomDelta) header.delta_pic_order_cnt[1] = in.readSE();
  }
}

bool parseActiveCounts(RBSP_new& in, const AVC_PPS& pps, AVC_SliceHeader& header) {
  header.num_ref_idx_active_minus1 = pps.num_ref_idx_active_minus1;
  if (header.ListCount() > 0) header.num_ref_idx_active_override_flag = in.readFlag();
  // The PPS's default is checked against this limit as well as an override, because a default that
  // suits fields can be too large for a frame. The later steps size their loops by these counts
  // and rely on them to stay inside the arrays.
  const uint32_t limit = header.field_pic_flag ? kMaxRefIdxCount : kMaxRefIdxCount / 2;
  for (int list = 0; list < header.ListCount(); ++list) {
    if (header.num_ref_idx_active_override_flag) header.num_ref_idx_active_minus1[list] = in.readUE();
    if (header.num_ref_idx_active_minus1[list] >= limit) return false;
  }
  return true;
}

bool parseRefPicListReordering(RBSP_new& in, const AVC_SPS& sps, int list, AVC_SliceHeader& header) {
  using Reordering = AVC_RefPicListReordering;
  Reordering& reordering = header.reordering[list];
  if (!(reordering.ref_pic_list_reordering_flag = in.readFlag())) return true;
  for (uint32_t idc = in.readUE(); idc != Reordering::kEnd; idc = in.readUE()) {
    // There may be as many commands as active entries: with num_ref_idx_active_minus1 at 2, three
    // are stored and a fourth fails. As parseActiveCounts() has capped that number below
    // kMaxRefIdxCount, the array cannot overflow.
    if (reordering.count > header.num_ref_idx_active_minus1[list]) return false;
    Reordering::Command& command = reordering.commands[reordering.count++];
    command.reordering_of_pic_nums_idc = idc;
    if (idc == Reordering::kLongTerm) command.long_term_pic_num = in.readUE();
    // The bound follows MaxPicNum, which is twice as large for a field. With MaxFrameNum 16 the
    // element may reach 15 in a frame and 31 in a field.
    if (idc <= Reordering::kAdd && !in.readUE(command.abs_diff_pic_num_minus1, header.MaxPicNum(sps) - 1)) return false;
  }
  return true;
}

bool parsePredWeightTable(RBSP_new& in, AVC_SliceHeader& header) {
  AVC_PredWeightTable& table = header.weights;
  if (!in.readUE(table.luma_log2_weight_denom, kMaxLog2WeightDenom)) return false;
  if (!in.readUE(table.chroma_log2_weight_denom, kMaxLog2WeightDenom)) return false;
  const auto read = [&in](bool coded, uint32_t log2Denom, int32_t& weight, int32_t& offset) {
    // The inferred weight is a factor of one in the fixed-point scale: with a denominator exponent
    // of 5 it is 32, and 32 / 32 leaves the sample as it is.
    weight = coded ? in.readSE() : 1 << log2Denom;
    offset = coded ? in.readSE() : 0;
  };
  for (int list = 0; list < header.ListCount(); ++list) {
    // Only the active entries are coded. Going further would consume bits of the elements that
    // follow, so the rest of the list stays 0.
    for (auto& entry : std::span(table.lists[list]).first(header.num_ref_idx_active_minus1[list] + 1)) {
      entry.luma_weight_flag = in.readFlag();
      read(entry.luma_weight_flag, table.luma_log2_weight_denom, entry.luma_weight, entry.luma_offset);
      entry.chroma_weight_flag = in.readFlag();
      // One flag covers both chroma components, Cb first and then Cr, each with its own weight and
      // offset.
      for (const int c : {0, 1}) {
        read(entry.chroma_weight_flag, table.chroma_log2_weight_denom, entry.chroma_weight[c], entry.chroma_offset[c]);
      }
    }
  }
  return true;
}

bool parsePrediction(RBSP_new& in, const AVC_SPS& sps, const AVC_PPS& pps, AVC_SliceHeader& header) {
  const bool isB = header.slice_type == AVC_SliceHeader::kB;
  if (isB) header.direct_spatial_mv_pred_flag = in.readFlag();
  // The counts must be known before the reordering commands and the weights, which are both
  // bounded by them.
  if (!parseActiveCounts(in, pps, header)) return false;
  for (int list = 0; list < header.ListCount(); ++list) {
    if (!parseRefPicListReordering(in, sps, list, header)) return false;
  }
  // A B slice has a table only for weighted_bipred_idc 1. With 2 the weights are derived from
  // order counts, so nothing is coded, and weighted_pred_flag matters to P slices alone.
  const bool hasWeights = isB ? pps.weighted_bipred_idc == 1 : header.ListCount() > 0 && pps.weighted_pred_flag;
  return !hasWeights || parsePredWeightTable(in, header);
}

bool parseDecRefPicMarking(RBSP_new& in, const AVC_NALHeader& nal, AVC_DecRefPicMarking& marking) {
  using Marking = AVC_DecRefPicMarking;
  // An IDR picture drops all earlier references, so it has two flags in place of a list of
  // operations.
  if (nal.IsIdr()) {
    marking.no_output_of_prior_pics_flag = in.readFlag();
    marking.long_term_reference_flag = in.readFlag();
    return true;
  }
  // With the flag clear there are no operations, and references leave by the sliding window
  // instead.
  if (!(marking.adaptive_ref_pic_marking_mode_flag = in.readFlag())) return true;
  for (uint32_t mmco = in.readUE(); mmco != Marking::kEnd; mmco = in.readUE()) {
    // The test for a full array comes before the store, so a fifteenth operation fails the parse
    // instead of being dropped.
    if (mmco > Marking::kCurrentToLongTerm || marking.mmcoCount == marking.operations.size()) return false;
    Marking::Operation& operation = marking.operations[marking.mmcoCount++];
    operation.memory_management_control_operation = mmco;
    const bool toLongTerm = mmco == Marking::kToLongTerm;
    // The order of these tests is the order of the operands in the stream. kToLongTerm reads two,
    // the picture difference and then the frame index, while kReset matches no test and reads
    // none.
    if (mmco == Marking::kUnmarkShortTerm || toLongTerm) operation.difference_of_pic_nums_minus1 = in.readUE();
    if (mmco == Marking::kUnmarkLongTerm) operation.long_term_pic_num = in.readUE();
    if (mmco == Marking::kCurrentToLongTerm || toLongTerm) operation.long_term_frame_idx = in.readUE();
    if (mmco == Marking::kTrimLongTerm) operation.max_long_term_frame_idx_plus1 = in.readUE();
  }
  return true;
}

bool parseCodingParameters(RBSP_new& in, const AVC_SPS& sps, const AVC_PPS& pps, AVC_SliceHeader& header) {
  if (pps.entropy_coding_mode_flag && header.ListCount() > 0 && !in.readUE(header.cabac_init_idc, 2)) return false;
  const int32_t pictureQp = 26 + pps.pic_init_qp_minus26;
  const int32_t minQp = -6 * static_cast<int32_t>(sps.bit_depth_luma_minus8);
  // The limits keep the final QP between minQp and 51. With 8-bit luma and pic_init_qp_minus26 at
  // 0, the delta may run from -26 to 25; with 10-bit luma, minQp is -12 and the delta may go down
  // to -38.
  if (!in.readSE(header.slice_qp_delta, minQp - pictureQp, 51 - pictureQp)) return false;

  // Without the control elements the zeros stand, which means that the filter is on with no
  // offsets.
  if (!pps.deblocking_filter_control_present_flag) return true;
  if (!in.readUE(header.disable_deblocking_filter_idc, 2)) return false;
  // With the filter off, no offsets are coded, and reading on would take bits of the slice data.
  if (header.disable_deblocking_filter_idc == 1) return true;
  return in.readSE(header.slice_alpha_c0_offset_div2, -kMaxFilterOffset, kMaxFilterOffset) &&
         in.readSE(header.slice_beta_offset_div2, -kMaxFilterOffset, kMaxFilterOffset);
}

bool Continues(const AVC_Slice& first, const AVC_Slice& later) {
  // Takes pointers to members and folds the comparisons into one, so a further field needs only
  // its name in the list. The delta_pic_order_cnt arrays are compared element by element.
  const auto same = [&](auto... members) { return ((first.header.*members == later.header.*members) && ...); };
  using Header = AVC_SliceHeader;
  return same(&Header::frame_num, &Header::idr_pic_id, &Header::pic_parameter_set_id, &Header::field_pic_flag,
              &Header::bottom_field_flag, &Header::pic_order_cnt_lsb, &Header::delta_pic_order_cnt_bottom,
              &Header::delta_pic_order_cnt) &&
         first.header.marking.adaptive_ref_pic_marking_mode_flag ==
             later.header.marking.adaptive_ref_pic_marking_mode_flag &&
         first.nal.nal_unit_type == later.nal.nal_unit_type && (later.nal.IsReference() || !first.nal.IsReference());
}

}  // namespace

// `slice.nal` must be filled in beforehand, since it decides which elements are present. `first`
// is the picture's first slice, or null when this is that slice, which then has to start at
// macroblock 0.
bool AVC_RBSP::parseSliceHeader(AVC_Slice& slice, const AVC_Slice* first) {
  AVC_SliceHeader& header = slice.header = {};
  if (!readUE(header.first_mb_in_slice, first ? kInvalidCode - 1 : 0)) return false;
  if (!readUE(header.slice_type, 2 * kSliceTypeCount - 1)) return false;
  if ((header.slice_type %= kSliceTypeCount) > AVC_SliceHeader::kI) return false;
  const AVC_PPS* pps = findPps(header.pic_parameter_set_id = readUE());
  const AVC_SPS* sps = pps ? findSps(pps->seq_parameter_set_id) : nullptr;
  if (!sps || !parsePictureIdentity(*this, *sps, slice.nal, header)) return false;

  parseOrderCount(*this, *sps, *pps, header);
  if (pps->redundant_pic_cnt_present_flag && !readUE(header.redundant_pic_cnt, 127)) return false;
  if (!parsePrediction(*this, *sps, *pps, header)) return false;
  if (slice.nal.IsReference() && !parseDecRefPicMarking(*this, slice.nal, header.marking)) return false;
  if (!parseCodingParameters(*this, *sps, *pps, header)) return false;
  // `valid` is set only here, so a header left half filled by an earlier return still reads as
  // invalid.
  return header.valid = !first || Continues(*first, slice);
}

}  // namespace kestrix::dxva
