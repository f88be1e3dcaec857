/*
 * Reads a slice header and leaves slice.data at the first bit of the slice data, because the
 * syntax reader works directly on that bit reader. The identity comes first, as it names the PPS
 * and through it the SPS, and these decide which later elements exist and how long they are. Steps
 * also depend on header fields set before them, such as field_pic_flag and the slice type, so they
 * cannot be reordered. Failed range checks gather in the reader's status, which is asked before
 * the PPS lookup and again at the end.
 */
#include "orcane/decoder/syntax/slice_header_parser.h"

#include "orcane/decoder/syntax/syntax_reader.h"

namespace orcane {
namespace {

constexpr int kMaxSliceType = 9;
// Values 5 to 9 repeat types 0 to 4 and add that the whole picture has that type; 7 is I.
constexpr int kAllIntraSliceType = 7;
constexpr int kMaxRedundantPicCnt = 127;
constexpr int kMaxPicNum = (1 << 17) - 1;  // of a field, with the longest frame_num
constexpr int kMaxWeightDenominator = 7;
constexpr int kMaxSliceQp = 51;
constexpr int kMaxFilterOffsetDiv2 = 6;

void ParseIdentity(OrcSyntaxReader& in, const OrcSliceParseOptions& options, OrcSliceHeader& header) {
  const uint8_t nalHeader = in.NalHeader();
  header.nal_ref_idc = NalRefIdcOf(nalHeader);
  header.nal_unit_type = NalTypeOf(nalHeader);
  in.Require(header.nal_unit_type == kNalSlice || header.IsIdr() || header.nal_unit_type == kNalAuxiliarySlice);
  // Half the range, so that the doubling for macroblock pairs in ParsePosition cannot overflow.
  header.first_mb_in_slice = in.Ue(INT32_MAX / 2);
  header.slice_type = in.Ue(kMaxSliceType);
  in.Require(!header.IsIdr() || header.Type() == kSliceI);
  header.pic_parameter_set_id = in.Ue(kMaxPpsCount - 1);

  // The checks above apply to the slice as coded. From here on it counts as a primary one, so
  // primaryIdr must be right: it decides whether idr_pic_id is read and which form of marking is
  // parsed.
  if (header.nal_unit_type == kNalAuxiliarySlice && options.auxiliaryAsPrimary) {
    header.slice_type = kAllIntraSliceType;
    header.nal_unit_type = options.primaryIdr ? kNalIdrSlice : kNalSlice;
  }
}

// Whether the slice begins inside its frame or field.
bool OrcParseCheckFirstMb(const OrcSps& sps, const OrcSliceHeader& header) {
  // A field has half the macroblocks of its frame: with 8160 in the frame, a field slice may start
  // at 0 to 4079.
  return header.firstMbAddr < sps.FrameSizeInMbs() >> header.field_pic_flag;
}

void ParsePosition(OrcSyntaxReader& in, const OrcSps& sps, OrcSliceHeader& header) {
  header.frame_num = in.U(sps.log2_max_frame_num_minus4 + 4);
  header.field_pic_flag = !sps.frame_mbs_only_flag && in.Flag();
  header.bottom_field_flag = header.field_pic_flag && in.Flag();
  header.mbaffFrame = sps.mb_adaptive_frame_field_flag && !header.field_pic_flag;
  // In an MBAFF frame first_mb_in_slice counts macroblock pairs, so 5 means address 10.
  header.firstMbAddr = header.first_mb_in_slice << header.mbaffFrame;
  in.Require(OrcParseCheckFirstMb(sps, header));
  if (header.IsIdr()) header.idr_pic_id = in.Ue(UINT16_MAX);
}

// Type 2 codes nothing here, as its order follows from frame_num. The bottom delta belongs to
// frames, since a field slice has a single order count.
void ParsePicOrderCount(OrcSyntaxReader& in, const OrcSps& sps, const OrcPps& pps, OrcSliceHeader& header) {
  const bool hasBottomDelta = pps.bottom_field_pic_order_in_frame_present_flag && !header.field_pic_flag;
  if (sps.pic_order_cnt_type == 0) {
    header.pic_order_cnt_lsb = in.U(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (hasBottomDelta) header.delta_pic_order_cnt_bottom = in.Se32();
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    header.delta_pic_order_cnt[0] = in.Se32();
    if (hasBottomDelta) header.delta_pic_order_cnt[1] = in.Se32();
  }
}

void ParseActiveCounts(OrcSyntaxReader& in, const OrcPps& pps, OrcSliceHeader& header) {
  const int limit = header.field_pic_flag ? kMaxRefIdxCount : kMaxRefIdxCount / 2;
  const int defaults[] = {pps.num_ref_idx_l0_default_active_minus1, pps.num_ref_idx_l1_default_active_minus1};
  header.num_ref_idx_active_override_flag = in.Flag();
  for (int list = 0; list < header.ListCount(); ++list) {
    header.num_ref_idx_active_minus1[list] =
        header.num_ref_idx_active_override_flag ? in.Ue(limit - 1) : defaults[list];
    // Catches a PPS default that is valid for fields but too large for a frame, which the range of
    // Ue does not cover.
    in.Require(header.ActiveRefs(list) <= limit);
  }
}

void ParseListModifications(OrcSyntaxReader& in, int activeRefs, OrcListModifications& list) {
  list.ref_pic_list_modification_flag = in.Flag();
  while (list.ref_pic_list_modification_flag) {
    const auto idc = static_cast<OrcListModificationIdc>(in.Ue(kEndOfModifications));
    // The end code is tested first, so it may follow a full list: with 2 active references, two
    // operations and the end code pass, and a third operation fails. The count also bounds the
    // loop when the data runs out.
    if (idc == kEndOfModifications || !in.Require(list.count < activeRefs)) return;
    list.operations[list.count++] = {idc, in.Ue(kMaxPicNum)};
  }
}

void ParseWeight(OrcSyntaxReader& in, bool coded, int denominator, int component, OrcRefWeights& weights) {
  // An uncoded weight is 1 in fixed point: a denominator of 5 gives 32, which with an offset of 0
  // leaves the prediction unscaled.
  weights.weight[component] = static_cast<int16_t>(coded ? in.Se(INT8_MIN, INT8_MAX) : 1 << denominator);
  weights.offset[component] = static_cast<int16_t>(coded ? in.Se(INT8_MIN, INT8_MAX) : 0);
}

void OrcParsePredWeightTable(OrcSyntaxReader& in, bool hasChroma, OrcSliceHeader& header) {
  OrcPredWeightSyntax& table = header.weights;
  table.luma_log2_weight_denom = in.Ue(kMaxWeightDenominator);
  if (hasChroma) table.chroma_log2_weight_denom = in.Ue(kMaxWeightDenominator);
  for (int list = 0; list < header.ListCount(); ++list) {
    for (OrcRefWeights& weights : std::span(table.refs[list]).first(header.ActiveRefs(list))) {
      weights.luma_weight_flag = in.Flag();
      ParseWeight(in, weights.luma_weight_flag, table.luma_log2_weight_denom, 0, weights);
      // One flag covers both chroma components, Cb as 1 and Cr as 2. Monochrome consumes no bit
      // here and takes the uncoded weights.
      weights.chroma_weight_flag = hasChroma && in.Flag();
      ParseWeight(in, weights.chroma_weight_flag, table.chroma_log2_weight_denom, 1, weights);
      ParseWeight(in, weights.chroma_weight_flag, table.chroma_log2_weight_denom, 2, weights);
    }
  }
}

void ParseReferences(OrcSyntaxReader& in, const OrcSps& sps, const OrcPps& pps, OrcSliceHeader& header) {
  const bool bipredicted = header.Type() == kSliceB;
  header.direct_spatial_mv_pred_flag = bipredicted && in.Flag();
  ParseActiveCounts(in, pps, header);
  for (int list = 0; list < header.ListCount(); ++list) {
    ParseListModifications(in, header.ActiveRefs(list), header.modifications[list]);
  }
  // A weighted_bipred_idc of 2 is implicit weighting: weightedPred is set, but the weights are
  // derived and no table is coded.
  header.weightedPred = bipredicted ? pps.weighted_bipred_idc != 0 : pps.weighted_pred_flag;
  if (bipredicted ? pps.weighted_bipred_idc == 1 : pps.weighted_pred_flag) {
    OrcParsePredWeightTable(in, sps.chroma_format_idc != 0, header);
  }
}

OrcMarkingOperation ParseMarkingOperation(OrcSyntaxReader& in, OrcMmco mmco) {
  // The tests follow the order of the syntax: kMmcoShortToLongTerm reads two operands, first the
  // difference of picture numbers and then the long-term index.
  OrcMarkingOperation operation{mmco};
  if (mmco == kMmcoUnmarkShortTerm || mmco == kMmcoShortToLongTerm) {
    operation.difference_of_pic_nums_minus1 = in.Ue(kMaxPicNum);
  }
  if (mmco == kMmcoUnmarkLongTerm) operation.long_term_pic_num = in.Ue(kMaxPicNum);
  if (mmco == kMmcoShortToLongTerm || mmco == kMmcoCurrentToLongTerm) operation.long_term_frame_idx = in.Ue(kMaxPicNum);
  if (mmco == kMmcoTrimLongTerm) operation.max_long_term_frame_idx_plus1 = in.Ue(kMaxPicNum);
  return operation;
}

void ParseMarking(OrcSyntaxReader& in, bool isIdr, OrcRefPicMarking& marking) {
  if (isIdr) {
    marking.no_output_of_prior_pics_flag = in.Flag();
    marking.long_term_reference_flag = in.Flag();
    return;
  }
  marking.adaptive_ref_pic_marking_mode_flag = in.Flag();
  while (marking.adaptive_ref_pic_marking_mode_flag) {
    const auto mmco = static_cast<OrcMmco>(in.Ue(kMmcoCurrentToLongTerm));
    // The limit keeps writes inside operations and ends the loop if no end code comes.
    if (mmco == kMmcoEnd || !in.Require(marking.count < kMaxMarkingOperations)) return;
    marking.operations[marking.count++] = ParseMarkingOperation(in, mmco);
  }
}

void ParseQuantiser(OrcSyntaxReader& in, const OrcPps& pps, OrcSliceHeader& header) {
  // The PPS parser keeps pic_init_qp_minus26 within -26 to 25, so initialQp is 0 to 51. If it is
  // 30, the delta may be -30 to 21, which keeps sliceQp within 0 to 51.
  const int initialQp = 26 + pps.pic_init_qp_minus26;
  header.slice_qp_delta = in.Se(-initialQp, kMaxSliceQp - initialQp);
  header.sliceQp = initialQp + header.slice_qp_delta;
}

void ParseDeblockingControl(OrcSyntaxReader& in, OrcSliceHeader& header) {
  header.disable_deblocking_filter_idc = in.Ue(2);
  if (header.disable_deblocking_filter_idc == 1) return;
  header.slice_alpha_c0_offset_div2 = in.Se(-kMaxFilterOffsetDiv2, kMaxFilterOffsetDiv2);
  header.slice_beta_offset_div2 = in.Se(-kMaxFilterOffsetDiv2, kMaxFilterOffsetDiv2);
}

}  // namespace

OrcStatus OrcParseSliceHeader(std::span<const uint8_t> unit, const OrcParamSetStore& store,
                              const OrcSliceParseOptions& options, OrcParsedSlice& slice) {
  ORC_TRY(slice.data.OrcBitsReaderInit(unit));
  OrcSyntaxReader in(slice.data);
  OrcSliceHeader& header = slice.header;
  header = {};

  ParseIdentity(in, options, header);
  // A bad id reads as 0, so without this check the slice might go on with PPS 0.
  ORC_TRY(in.Status());
  const OrcPps* pps = store.OrcParseFindPps(header.pic_parameter_set_id);
  const OrcSps* sps = pps ? store.OrcParseFindSps(pps->seq_parameter_set_id) : nullptr;
  if (!sps) return OrcErrBadData;
  if (header.Type() == kSliceSp || header.Type() == kSliceSi) return OrcErrFormat;
  slice.pps = *pps;

  ParsePosition(in, *sps, header);
  ParsePicOrderCount(in, *sps, *pps, header);
  if (pps->redundant_pic_cnt_present_flag) header.redundant_pic_cnt = in.Ue(kMaxRedundantPicCnt);
  if (header.Type() != kSliceI) ParseReferences(in, *sps, *pps, header);
  if (header.IsReference()) ParseMarking(in, header.IsIdr(), header.marking);
  if (pps->entropy_coding_mode_flag && header.Type() != kSliceI) header.cabac_init_idc = in.Ue(2);
  ParseQuantiser(in, *pps, header);
  if (pps->deblocking_filter_control_present_flag) ParseDeblockingControl(in, header);
  // Applied after parsing, since the coded elements must still be consumed for slice.data to end
  // at the right bit.
  if (options.noDeblocking) header.disable_deblocking_filter_idc = 1;
  return in.Status();
}

}  // namespace orcane
