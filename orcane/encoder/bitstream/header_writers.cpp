/*
 * Turns parameter sets, a buffering-period SEI message and slice headers into NAL unit bits,
 * element by element in the order of the standard's syntax tables. Each public writer wraps the
 * caller's bit writer in a fresh Syntax, whose calls both put the bits and steer the branches,
 * since Flag() returns what it wrote. A fixed-length number that does not fit is remembered rather
 * than stopping the work, and the writers that return a status report it at the end. Syntax
 * outside the supported subset ends a writer early with OrcErrFormat. The slice header writer also
 * updates its record, and its later steps read those updates.
 */
#include "orcane/encoder/bitstream/header_writers.h"

#include <algorithm>
#include <span>

namespace orcane {
namespace {

// The descriptors of H.264 7.2 on a bit writer. Remembers whether a number was too wide for its field.
class Syntax {
 public:
  // Made anew for each unit, so an overflow in one does not carry over to the next.
  explicit Syntax(OrcBitWriter& writer) : writer_(writer) {}

  // Returns the flag, since most of them open a branch.
  bool Flag(bool flag) {
    OrcBitsWriteFlag(writer_, flag);
    return flag;
  }

  void U(int bits, int64_t value) {
    // A value that is negative or too large differs from its own low bits. U(8, 300) writes 44 and
    // sets overflow_, which then stays set. The field keeps its width either way. 64-bit
    // arithmetic lets a full 32-bit field through, as the SEI delays may need.
    const int64_t field = value & ((int64_t{1} << bits) - 1);
    overflow_ |= field != value;
    OrcBitsPut(writer_, static_cast<uint64_t>(field), static_cast<uint32_t>(bits));
  }

  // An Exp-Golomb code has no fixed width to exceed, so Ue and Se leave overflow_ alone.
  void Ue(int64_t value) { OrcBitsWriteUe(writer_, static_cast<uint32_t>(value)); }
  void Se(int32_t value) { OrcBitsWriteSe(writer_, value); }
  // One bit of zero, two of nal_ref_idc and five of type. nal_ref_idc must be at most 3, or it
  // would run into the zero bit.
  void NalHeader(int nal_ref_idc, OrcNalType type) { U(8, nal_ref_idc << 5 | type); }
  void Trailing() { OrcBitsWriteTrailing(writer_); }

  OrcStatus Status() const { return overflow_ ? OrcErrParam : OrcOk; }

 private:
  OrcBitWriter& writer_;
  bool overflow_ = false;
};

void OrcNalWriteScalingList(Syntax& out, std::span<const uint8_t> list) {
  // A decoder starts from 8 too, so the first delta is taken against it.
  int previous = 8;
  for (const int weight : list) {
    // Going from 16 to 255 is +239, which the cast turns into -17; a decoder adds it modulo 256
    // and gets 255 again. Weights must not be 0, because a decoder takes a next scale of 0 as the
    // end of the deltas.
    out.Se(static_cast<int8_t>(weight - previous));  // delta_scale counts modulo 256.
    previous = weight;
  }
}

void WriteHighProfileFields(Syntax& out, const OrcSps& sps) {
  out.Ue(sps.chroma_format_idc);
  if (sps.chroma_format_idc == 3) out.Flag(sps.separate_colour_plane_flag);
  out.Ue(sps.bit_depth_luma_minus8);
  out.Ue(sps.bit_depth_chroma_minus8);
  out.Flag(sps.qpprime_y_zero_transform_bypass_flag);
  if (!out.Flag(sps.seq_scaling_matrix_present_flag)) return;

  // One iterator runs through both loops, so the flags of the 8x8 lists must follow directly on
  // those of the 4x4 lists. A list whose flag is clear costs just that bit.
  auto present = sps.scaling.scaling_list_present_flag.begin();
  for (const auto& list : sps.scaling.lists.list4x4) {
    if (out.Flag(*present++)) OrcNalWriteScalingList(out, list);
  }
  for (const auto& list : sps.scaling.lists.list8x8) {
    if (out.Flag(*present++)) OrcNalWriteScalingList(out, list);
  }
}

void WritePicOrderFields(Syntax& out, const OrcSps& sps) {
  out.Ue(sps.pic_order_cnt_type);
  if (sps.pic_order_cnt_type == 0) out.Ue(sps.log2_max_pic_order_cnt_lsb_minus4);
  // Type 2 has no fields of its own, and type 0 has only the length above; the rest belongs to
  // type 1.
  if (sps.pic_order_cnt_type != 1) return;
  out.Flag(sps.delta_pic_order_always_zero_flag);
  out.Se(sps.offset_for_non_ref_pic);
  out.Se(sps.offset_for_top_to_bottom_field);
  out.Ue(sps.num_ref_frames_in_pic_order_cnt_cycle);
  for (int i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) out.Se(sps.offset_for_ref_frame[i]);
}

OrcStatus WriteHrd(Syntax& out, const OrcHrd& hrd) {
  // Only one schedule is supported, which is why index 0 is enough below.
  if (hrd.cpb_cnt_minus1 != 0) return OrcErrFormat;
  out.Ue(hrd.cpb_cnt_minus1);
  out.U(4, hrd.bit_rate_scale);
  out.U(4, hrd.cpb_size_scale);
  out.Ue(hrd.bit_rate_value_minus1[0]);
  out.Ue(hrd.cpb_size_value_minus1[0]);
  out.Flag(hrd.cbr_flag[0]);
  // A decoder reads the delays of the buffering-period SEI with this length, so the record given
  // to OrcNalWriteSeiBufferingPeriod must carry the same one. Five bits allow up to 31, that is,
  // delays of 32 bits.
  out.U(5, hrd.initial_cpb_removal_delay_length_minus1);
  out.U(5, hrd.cpb_removal_delay_length_minus1);
  out.U(5, hrd.dpb_output_delay_length_minus1);
  out.U(5, hrd.time_offset_length);
  return OrcOk;
}

OrcStatus OrcNalWriteVui(Syntax& out, const OrcVui& vui) {
  if (out.Flag(vui.aspect_ratio_info_present_flag)) {
    out.U(8, vui.aspect_ratio_idc);
    if (vui.aspect_ratio_idc == kExtendedSar) {
      out.U(16, vui.sar_width);
      out.U(16, vui.sar_height);
    }
  }
  // Only a clear flag is supported, but its bit must still be written, as a decoder expects it.
  // The same holds for the other flags that lead to OrcErrFormat.
  if (out.Flag(vui.overscan_info_present_flag)) return OrcErrFormat;
  if (out.Flag(vui.video_signal_type_present_flag)) {
    out.U(3, vui.video_format);
    out.Flag(vui.video_full_range_flag);
    if (out.Flag(vui.colour_description_present_flag)) {
      out.U(8, vui.colour_primaries);
      out.U(8, vui.transfer_characteristics);
      out.U(8, vui.matrix_coefficients);
    }
  }
  if (out.Flag(vui.chroma_loc_info_present_flag)) {
    out.Ue(vui.chroma_sample_loc_type_top_field);
    out.Ue(vui.chroma_sample_loc_type_bottom_field);
  }
  if (out.Flag(vui.timing_info_present_flag)) return OrcErrFormat;
  if (out.Flag(vui.nal_hrd_parameters_present_flag)) ORC_TRY(WriteHrd(out, vui.hrd));
  if (out.Flag(vui.vcl_hrd_parameters_present_flag)) return OrcErrFormat;
  // The syntax has this flag when either kind of HRD is present. The VCL kind has already returned
  // above, which leaves the NAL kind to test.
  if (vui.nal_hrd_parameters_present_flag) out.Flag(vui.low_delay_hrd_flag);
  out.Flag(vui.pic_struct_present_flag);
  return out.Flag(vui.bitstream_restriction_flag) ? OrcErrFormat : OrcOk;
}

void WriteReferenceCounts(Syntax& out, OrcSliceHeader& header, const OrcPps& pps) {
  if (!out.Flag(header.num_ref_idx_active_override_flag)) {
    // Without an override the defaults of the picture parameter set apply. They are stored because
    // the weight table, written later, takes its number of entries from the record.
    header.num_ref_idx_active_minus1 = {pps.num_ref_idx_l0_default_active_minus1,
                                        pps.num_ref_idx_l1_default_active_minus1};
    return;
  }
  for (int list = 0; list < header.ListCount(); ++list) out.Ue(header.num_ref_idx_active_minus1[list]);
}

void WriteListModifications(Syntax& out, const OrcListModifications& modifications) {
  if (!out.Flag(modifications.ref_pic_list_modification_flag)) return;
  for (const OrcListModification& operation : modifications.Operations()) {
    out.Ue(operation.modification_of_pic_nums_idc);
    out.Ue(operation.value);
  }
  // Once the flag is set a decoder reads operations until this code, so it is needed even after an
  // empty list.
  out.Ue(kEndOfModifications);
}

// Writes the weight and offset of a colour component, or else stores those that a decoder infers.
void WriteWeight(Syntax& out, OrcRefWeights& ref, int component, bool present, int log2Denominator) {
  if (present) {
    out.Se(ref.weight[component]);
    out.Se(ref.offset[component]);
  } else {
    // The weight that multiplies by one: with a denominator of 6 it is 64, which the shift by 6
    // cancels.
    ref.weight[component] = static_cast<int16_t>(1 << log2Denominator);
    ref.offset[component] = 0;
  }
}

void OrcNalWritePredWeightTable(Syntax& out, OrcSliceHeader& header, bool hasChroma) {
  OrcPredWeightSyntax& table = header.weights;
  out.Ue(table.luma_log2_weight_denom);
  if (hasChroma) out.Ue(table.chroma_log2_weight_denom);
  for (int list = 0; list < header.ListCount(); ++list) {
    // Covers the active references only; entries beyond them are neither written nor filled in.
    // WriteReferenceCounts must have settled the counts before.
    for (OrcRefWeights& ref : std::span(table.refs[list]).first(header.ActiveRefs(list))) {
      // The flag is written while the arguments are evaluated, and so lands in front of its weight
      // and offset.
      WriteWeight(out, ref, 0, out.Flag(ref.luma_weight_flag), table.luma_log2_weight_denom);
      // One flag serves both Cb and Cr. Without chroma the flag is not written at all, and both
      // components get the inferred weights.
      const bool chroma = hasChroma && out.Flag(ref.chroma_weight_flag);
      for (const int component : {1, 2}) WriteWeight(out, ref, component, chroma, table.chroma_log2_weight_denom);
    }
  }
}

void WriteMarking(Syntax& out, const OrcRefPicMarking& marking, bool idr) {
  if (idr) {
    out.Flag(marking.no_output_of_prior_pics_flag);
    out.Flag(marking.long_term_reference_flag);
    return;
  }
  // A clear flag selects sliding-window marking, which has no operations and no end code.
  if (!out.Flag(marking.adaptive_ref_pic_marking_mode_flag)) return;
  for (const OrcMarkingOperation& operation : marking.Operations()) {
    const OrcMmco code = operation.memory_management_control_operation;
    out.Ue(code);
    // These tests are not exclusive: kMmcoShortToLongTerm writes the picture difference here and
    // then the frame index below, in that order. An operation that matches none of them is written
    // as its code alone.
    if (code == kMmcoUnmarkShortTerm || code == kMmcoShortToLongTerm) out.Ue(operation.difference_of_pic_nums_minus1);
    if (code == kMmcoUnmarkLongTerm) out.Ue(operation.long_term_pic_num);
    if (code == kMmcoShortToLongTerm || code == kMmcoCurrentToLongTerm) out.Ue(operation.long_term_frame_idx);
    if (code == kMmcoTrimLongTerm) out.Ue(operation.max_long_term_frame_idx_plus1);
  }
  out.Ue(kMmcoEnd);
}

bool IsWritable(const OrcSliceHeader& header, const OrcSps& sps, const OrcPps& pps) {
  // Each condition here stands for elements that OrcNalWriteSliceHeader does not emit. Order count
  // type 1 passes only if its deltas are declared to be zero, since a decoder would otherwise
  // expect them in every slice.
  const bool needsOrderDeltas = sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag;
  const bool switching = header.Type() == kSliceSp || header.Type() == kSliceSi;
  return !needsOrderDeltas && !switching && !pps.redundant_pic_cnt_present_flag && pps.num_slice_groups_minus1 == 0;
}

}  // namespace

OrcStatus OrcNalWriteSps(const OrcSps& sps, OrcBitWriter& writer) {
  Syntax out(writer);
  out.NalHeader(1, kNalSps);
  out.U(8, sps.profile_idc);
  out.Flag(sps.constraint_set0_flag);
  out.Flag(sps.constraint_set1_flag);
  out.Flag(sps.constraint_set2_flag);
  out.Flag(sps.constraint_set3_flag);
  // Fills up the byte that the four constraint flags began.
  out.U(4, 0);
  out.U(8, sps.level_idc);
  out.Ue(sps.seq_parameter_set_id);
  // A decoder expects these fields only for the profiles in question; for others it reads
  // log2_max_frame_num_minus4 right after the id.
  if (OrcProfileHasHighSyntax(sps.profile_idc)) WriteHighProfileFields(out, sps);
  out.Ue(sps.log2_max_frame_num_minus4);
  WritePicOrderFields(out, sps);
  out.Ue(sps.num_ref_frames);
  out.Flag(sps.gaps_in_frame_num_value_allowed_flag);
  out.Ue(sps.pic_width_in_mbs_minus1);
  out.Ue(sps.pic_height_in_map_units_minus1);
  if (!out.Flag(sps.frame_mbs_only_flag)) out.Flag(sps.mb_adaptive_frame_field_flag);
  out.Flag(sps.direct_8x8_inference_flag);
  if (out.Flag(sps.frame_cropping_flag)) {
    out.Ue(sps.frame_crop_left_offset);
    out.Ue(sps.frame_crop_right_offset);
    out.Ue(sps.frame_crop_top_offset);
    out.Ue(sps.frame_crop_bottom_offset);
  }
  // An error leaves here before the trailing bits are written.
  if (out.Flag(sps.vui_parameters_present_flag)) ORC_TRY(OrcNalWriteVui(out, sps.vui));
  out.Trailing();
  return out.Status();
}

void OrcNalWriteSpsExt(const OrcSps& sps, OrcBitWriter& writer) {
  Syntax out(writer);
  out.NalHeader(1, kNalSpsExtension);
  out.Ue(sps.seq_parameter_set_id);
  out.Ue(sps.aux_format_idc);
  if (sps.aux_format_idc != 0) {
    out.Ue(sps.bit_depth_aux_minus8);
    out.Flag(sps.alpha_incr_flag);
    // The alpha values are one bit wider than the auxiliary samples: 9 bits for a depth of 8.
    out.U(sps.bit_depth_aux_minus8 + 9, sps.alpha_opaque_value);
    out.U(sps.bit_depth_aux_minus8 + 9, sps.alpha_transparent_value);
  }
  out.Flag(sps.additional_extension_flag);
  out.Trailing();
}

OrcStatus OrcNalWritePps(const OrcPps& pps, int profile_idc, OrcBitWriter& writer) {
  // Tested before anything is written, so this error leaves the writer untouched.
  if (pps.num_slice_groups_minus1 != 0) return OrcErrFormat;
  Syntax out(writer);
  out.NalHeader(1, kNalPps);
  out.Ue(pps.pic_parameter_set_id);
  out.Ue(pps.seq_parameter_set_id);
  out.Flag(pps.entropy_coding_mode_flag);
  out.Flag(pps.bottom_field_pic_order_in_frame_present_flag);
  out.Ue(pps.num_slice_groups_minus1);
  out.Ue(pps.num_ref_idx_l0_default_active_minus1);
  out.Ue(pps.num_ref_idx_l1_default_active_minus1);
  out.Flag(pps.weighted_pred_flag);
  out.U(2, pps.weighted_bipred_idc);
  out.Se(pps.pic_init_qp_minus26);
  out.Se(pps.pic_init_qs_minus26);
  out.Se(pps.chroma_qp_index_offset);
  out.Flag(pps.deblocking_filter_control_present_flag);
  out.Flag(pps.constrained_intra_pred_flag);
  out.Flag(pps.redundant_pic_cnt_present_flag);
  // The profile comes from the caller because a picture parameter set does not hold it; it must be
  // that of the sequence parameter set referred to. Other profiles end the unit before these
  // fields.
  if (OrcProfileHasHighSyntax(profile_idc)) {
    out.Flag(pps.transform_8x8_mode_flag);
    if (out.Flag(pps.pic_scaling_matrix_present_flag)) return OrcErrFormat;
    out.Se(pps.second_chroma_qp_index_offset);
  }
  out.Trailing();
  return out.Status();
}

void OrcNalWriteSeiBufferingPeriod(const OrcSeiBufferingPeriodRecord& record, OrcBitWriter& writer) {
  constexpr int kBufferingPeriodPayload = 0;
  const int length = record.initial_cpb_removal_delay_length_minus1 + 1;
  const int64_t longest = (int64_t{1} << length) - 1;
  // The counter starts at the bits of the two delays, and the id's code is added to it. With
  // 24-bit delays and id 0 that makes 48 + 1 = 49 bits, or 7 bytes.
  OrcBitCounter payload{2 * static_cast<uint32_t>(length)};
  OrcBitsWriteUe(payload, static_cast<uint32_t>(record.seq_parameter_set_id));

  Syntax out(writer);
  out.NalHeader(0, kNalSei);
  out.U(8, kBufferingPeriodPayload);
  // The size fits one byte without extension: two 32-bit delays and the code of the largest id,
  // 31, take 75 bits, or 10 bytes.
  out.U(8, DivideRoundingUp(payload.bits, 8u));
  out.Ue(record.seq_parameter_set_id);
  // Limited beforehand, so that U() never cuts off high bits: a 16-bit field gets at most 65535.
  out.U(length, std::min<int64_t>(record.initial_cpb_removal_delay, longest));
  out.U(length, std::min<int64_t>(record.initial_cpb_removal_delay_offset, longest));
  out.Trailing();  // Ends the payload, whose length in bits is odd.
  // The first call pads the payload to the size announced above, 49 bits to 56 in that example.
  // This one closes the unit itself.
  out.Trailing();
}

OrcStatus OrcNalWriteSliceHeader(OrcSliceHeader& header, const OrcSps& sps, const OrcPps& pps, OrcBitWriter& writer,
                                 bool primaryIsIdr) {
  if (!IsWritable(header, sps, pps)) return OrcErrFormat;
  const OrcSliceType type = header.Type();
  // An auxiliary slice has its own unit type, which does not tell whether the picture is IDR, so
  // the caller has to.
  const bool idr = header.IsIdr() || (header.nal_unit_type == kNalAuxiliarySlice && primaryIsIdr);

  Syntax out(writer);
  out.NalHeader(header.nal_ref_idc, header.nal_unit_type);
  out.Ue(header.first_mb_in_slice);
  out.Ue(header.slice_type);
  out.Ue(header.pic_parameter_set_id);
  // The width comes from the sequence parameter set. With log2_max_frame_num_minus4 at 0 the field
  // has 4 bits, and a frame_num of 16 makes the result OrcErrParam; the caller has to wrap it.
  out.U(sps.log2_max_frame_num_minus4 + 4, header.frame_num);
  if (!sps.frame_mbs_only_flag && out.Flag(header.field_pic_flag)) out.Flag(header.bottom_field_flag);
  if (idr) out.Ue(header.idr_pic_id);
  if (sps.pic_order_cnt_type == 0) {
    out.U(sps.log2_max_pic_order_cnt_lsb_minus4 + 4, header.pic_order_cnt_lsb);
    // Only a frame has a bottom field to give a delta for; a field carries its own order count.
    const bool hasBottomDelta = pps.bottom_field_pic_order_in_frame_present_flag && !header.field_pic_flag;
    if (hasBottomDelta) out.Se(header.delta_pic_order_cnt_bottom);
  }
  if (type == kSliceB) out.Flag(header.direct_spatial_mv_pred_flag);
  if (type != kSliceI) WriteReferenceCounts(out, header, pps);
  for (int list = 0; list < header.ListCount(); ++list) WriteListModifications(out, header.modifications[list]);
  // Only explicit weighting sends a table. With weighted_bipred_idc 2 a decoder derives the
  // weights of a B slice from picture distances.
  if ((type == kSliceP && pps.weighted_pred_flag) || (type == kSliceB && pps.weighted_bipred_idc == 1)) {
    OrcNalWritePredWeightTable(out, header, sps.chroma_format_idc != 0);
  }
  if (header.IsReference()) WriteMarking(out, header.marking, idr);
  // Set even when the element is not written, so that the record agrees with the stream.
  header.cabac_init_idc = 0;
  if (pps.entropy_coding_mode_flag && type != kSliceI) out.Ue(header.cabac_init_idc);
  out.Se(header.slice_qp_delta);
  if (pps.deblocking_filter_control_present_flag) {
    out.Ue(header.disable_deblocking_filter_idc);
    // The value 1 turns the filter off, and the offsets are then absent.
    if (header.disable_deblocking_filter_idc != 1) {
      out.Se(header.slice_alpha_c0_offset_div2);
      out.Se(header.slice_beta_offset_div2);
    }
  }
  return out.Status();
}

}  // namespace orcane
