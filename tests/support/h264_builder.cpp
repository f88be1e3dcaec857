/*
 * Turns parameter sets, slice headers and random or given macroblocks into H.264 units, bit by
 * bit. RbspWriter collects the bits of one unit, and the units stay unescaped until JoinUnits adds
 * the escapes and the lengths or start codes. Which fields a slice header holds depends on the
 * builder's public sps and pps, so a test must settle these before it writes slices and must send
 * the same values in its record. Slice data draws on one random generator per builder, so the
 * order of calls decides the content.
 */
#include "tests/support/h264_builder.h"

#include <bit>

#include "orcane/common/cabac_tables.h"
#include "tests/support/cabac_flowchart.h"

namespace kestrix::test {

using namespace orcane;

namespace {

// Writes the highest byte first: 0x0102 in a size of 4 gives 00 00 01 02. A value too large for
// the size loses its upper bytes.
void AppendBigEndian(Bytes& out, size_t value, int size) {
  while (size-- > 0) out.push_back(static_cast<uint8_t>(value >> 8 * size));
}

void WriteVui(RbspWriter& out, const OrcVui& vui) {
  // The fixed bits announce no aspect ratio or overscan information, then video format 5 and a
  // colour description, which the next line has to supply.
  out.U(2, 0).Flag(true).U(3, 5).Flag(vui.video_full_range_flag).Flag(true);
  out.U(8, vui.colour_primaries).U(8, vui.transfer_characteristics).U(8, vui.matrix_coefficients);
  out.Flag(vui.chroma_loc_info_present_flag);
  if (vui.chroma_loc_info_present_flag) {
    out.Ue(vui.chroma_sample_loc_type_top_field).Ue(vui.chroma_sample_loc_type_bottom_field);
  }
  out.Flag(false).Flag(vui.nal_hrd_parameters_present_flag);
  if (vui.nal_hrd_parameters_present_flag) {
    // One buffer entry with both scales at 0. Its size value is fixed at 0 and its constant-rate
    // flag is off, so only the bit rate comes from the caller.
    out.Ue(0).U(8, 0).Ue(vui.hrd.bit_rate_value_minus1[0]).Ue(0).Flag(false);
    out.U(5, vui.hrd.initial_cpb_removal_delay_length_minus1).U(5, vui.hrd.cpb_removal_delay_length_minus1);
    out.U(5, vui.hrd.dpb_output_delay_length_minus1).U(5, vui.hrd.time_offset_length);
  }
  // The first zero denies VCL HRD parameters. The second is low_delay_hrd_flag, which is in the
  // syntax only if HRD parameters were sent.
  out.U(vui.HasHrd() ? 2 : 1, 0).Flag(vui.pic_struct_present_flag).Flag(vui.bitstream_restriction_flag);
  if (vui.bitstream_restriction_flag) out.Flag(true).Ue(0).Ue(0).Ue(16).Ue(16).Ue(0).Ue(vui.max_dec_frame_buffering);
}

void WriteModifications(RbspWriter& out, const OrcListModifications& list) {
  // The list holds only real operations. The flag and the end mark follow from its count, so an
  // empty list costs a single bit.
  out.Flag(list.count > 0);
  for (const OrcListModification& operation : list.Operations()) {
    out.Ue(operation.modification_of_pic_nums_idc).Ue(operation.value);
  }
  if (list.count > 0) out.Ue(kEndOfModifications);
}

void WriteMarking(RbspWriter& out, const OrcSliceHeader& header) {
  // An IDR picture has two flags in place of the operations, so any operations in its header are
  // not written.
  if (header.IsIdr()) {
    out.Flag(false).Flag(header.marking.long_term_reference_flag);
    return;
  }
  out.Flag(header.marking.count > 0);
  for (const OrcMarkingOperation& operation : header.marking.Operations()) {
    const int mmco = operation.memory_management_control_operation;
    out.Ue(mmco);
    // Operation 3 takes two operands, and this order is the one in the syntax: first the picture
    // difference, then the long-term frame index. Operation 5 takes none.
    if (mmco == 1 || mmco == 3) out.Ue(operation.difference_of_pic_nums_minus1);
    if (mmco == 2) out.Ue(operation.long_term_pic_num);
    if (mmco == 3 || mmco == 6) out.Ue(operation.long_term_frame_idx);
    if (mmco == 4) out.Ue(operation.max_long_term_frame_idx_plus1);
  }
  if (header.marking.count > 0) out.Ue(kMmcoEnd);
}

// Passes the coder's bits on to the writer that already holds the slice header. It keeps only a
// pointer, so the writer must outlive the coder.
struct RbspBits {
  RbspWriter* out;
  void operator()(bool bit) const { out->Flag(bit); }
};

// The contexts of a slice, and its arithmetic code.
class CabacWriter {
 public:
  CabacWriter(RbspWriter& out, const OrcSliceHeader& header, int sliceQp) : coder_(RbspBits{&out}) {
    // The starting states depend on the slice QP, so it must equal what a decoder derives from the
    // PPS and the slice header. Otherwise the two would part at the first bins.
    OrcCabacInitContexts(true, header.cabac_init_idc, sliceQp, contexts_);
    while (!out.Aligned()) out.Flag(true);  // cabac_alignment_one_bit
  }

  void Decision(int ctxIdx, bool bin) { coder_.Decision(contexts_[ctxIdx], bin); }
  void Terminate(bool bin) { coder_.Terminate(bin); }
  // Begins a new arithmetic code but keeps the contexts as adapted so far, as H.264 asks after
  // I_PCM samples.
  void Restart() { coder_.Restart(); }

 private:
  CabacFlowchartCoder<RbspBits> coder_;
  OrcCabacContexts contexts_;
};

}  // namespace

// Writes the low `bits` bits of the value, highest first, opening a zero byte at each byte
// boundary. On an empty writer U(3, 5) sets bits 7 and 5, giving 0xa0. A count of 0 writes
// nothing, which Ue and Align rely on.
RbspWriter& RbspWriter::U(int bits, uint64_t value) {
  for (; bits > 0; ++bits_) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>((value >> --bits & 1) << (7 - bits_ % 8));
  }
  return *this;
}

// Exp-Golomb: value + 1 in binary, after one zero fewer than it has digits. For 4 that is 5 = 101,
// so 00101 is written; for 0 it is the single bit 1.
RbspWriter& RbspWriter::Ue(uint64_t value) {
  const int length = static_cast<int>(std::bit_width(value + 1));
  return U(length - 1, 0).U(length, value + 1);
}

Bytes SpsUnit(const OrcSps& sps) {
  RbspWriter out(3, kNalSps);
  out.U(8, sps.profile_idc).U(3, 0).Flag(sps.constraint_set3_flag).U(4, 0).U(8, sps.level_idc);
  out.Ue(sps.seq_parameter_set_id);
  // Lower profile numbers, such as Main, must not carry these fields, or a decoder would misread
  // all that follows. The last flag says that no scaling matrices are sent.
  if (sps.profile_idc >= kProfileHigh) {
    out.Ue(sps.chroma_format_idc).Ue(sps.bit_depth_luma_minus8).Ue(sps.bit_depth_chroma_minus8);
    out.Flag(sps.qpprime_y_zero_transform_bypass_flag).Flag(false);
  }
  out.Ue(sps.log2_max_frame_num_minus4).Ue(sps.pic_order_cnt_type);
  if (sps.pic_order_cnt_type == 0) out.Ue(sps.log2_max_pic_order_cnt_lsb_minus4);
  if (sps.pic_order_cnt_type == 1) {
    // The leading flag is delta_pic_order_always_zero_flag. It is what lets WriteHeader leave the
    // order count deltas out of slices with type 1.
    out.Flag(true).Se(sps.offset_for_non_ref_pic).Se(sps.offset_for_top_to_bottom_field);
    out.Ue(sps.num_ref_frames_in_pic_order_cnt_cycle);
    for (int i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle; ++i) out.Se(sps.offset_for_ref_frame[i]);
  }
  out.Ue(sps.num_ref_frames).Flag(sps.gaps_in_frame_num_value_allowed_flag);
  out.Ue(sps.pic_width_in_mbs_minus1).Ue(sps.pic_height_in_map_units_minus1).Flag(sps.frame_mbs_only_flag);
  if (!sps.frame_mbs_only_flag) out.Flag(sps.mb_adaptive_frame_field_flag);
  // The fixed flag is direct_8x8_inference_flag, which H.264 requires to be 1 once
  // frame_mbs_only_flag is 0.
  out.Flag(true).Flag(sps.frame_cropping_flag);
  if (sps.frame_cropping_flag) {
    out.Ue(sps.frame_crop_left_offset).Ue(sps.frame_crop_right_offset);
    out.Ue(sps.frame_crop_top_offset).Ue(sps.frame_crop_bottom_offset);
  }
  out.Flag(sps.vui_parameters_present_flag);
  if (sps.vui_parameters_present_flag) WriteVui(out, sps.vui);
  return out.Finish();
}

Bytes PpsUnit(const OrcPps& pps) {
  RbspWriter out(3, kNalPps);
  out.Ue(pps.pic_parameter_set_id).Ue(pps.seq_parameter_set_id).Flag(pps.entropy_coding_mode_flag);
  out.Flag(pps.bottom_field_pic_order_in_frame_present_flag).Ue(pps.num_slice_groups_minus1);
  // The two zeros are default reference counts of one. They don't limit the slices, because
  // WriteHeader overrides them in every P and B slice.
  out.Ue(0).Ue(0).Flag(pps.weighted_pred_flag).U(2, pps.weighted_bipred_idc);
  out.Se(pps.pic_init_qp_minus26).Se(0).Se(pps.chroma_qp_index_offset);
  // The first flag announces deblocking control in the slice headers. WriteHeader writes those
  // fields unconditionally, so it must stay set.
  return out.Flag(true).Flag(false).Flag(pps.redundant_pic_cnt_present_flag).Finish();
}

Bytes UserDataUnit(std::span<const uint8_t, 16> uuid, uint8_t value) {
  RbspWriter out(0, kNalSei);
  // Payload type 5 is unregistered user data. Its size is 17: the 16 bytes of the UUID and the
  // value.
  out.U(8, 5).U(8, uuid.size() + 1);
  for (const uint8_t byte : uuid) out.U(8, byte);
  return out.U(8, value).Finish();
}

Bytes JoinUnits(const std::vector<Bytes>& units, int lengthSize) {
  Bytes joined;
  for (const Bytes& unit : units) {
    Bytes escaped;
    for (const uint8_t byte : unit) {
      // The test looks at the escaped output, so an inserted 3 ends the run of zeros: 00 00 00 01
      // becomes 00 00 03 00 01.
      if (byte <= 3 && escaped.size() >= 2 && escaped.end()[-1] == 0 && escaped.end()[-2] == 0) escaped.push_back(3);
      escaped.push_back(byte);
    }
    // For a start code the number 1 is written in four bytes, which gives 00 00 00 01.
    AppendBigEndian(joined, lengthSize == 0 ? 1 : escaped.size(), lengthSize == 0 ? 4 : lengthSize);
    joined.insert(joined.end(), escaped.begin(), escaped.end());
  }
  return joined;
}

Bytes AvcRecord(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps, int lengthSize) {
  // Byte 1 of an SPS unit follows the unit header and is its profile. The last byte holds the
  // length size less one in its low two bits: 4 gives 0xff and 2 gives 0xfd.
  Bytes record = {1, sps.empty() ? uint8_t{kProfileMain} : sps[0][1], 0, 30, static_cast<uint8_t>(0xfb + lengthSize)};
  for (const std::vector<Bytes>* list : {&sps, &pps}) {
    record.push_back(static_cast<uint8_t>(list->size()));
    // Parameter sets in the record have 2-byte lengths whatever `lengthSize` is; that one applies
    // to the samples.
    for (const uint8_t byte : JoinUnits(*list, 2)) record.push_back(byte);
  }
  return record;
}

H264Builder::H264Builder(int widthInMbs, int heightInMapUnits) {
  sps.profile_idc = kProfileMain;
  sps.level_idc = 30;
  // Order counts get 4 + 4 = 8 bits in the slice header. U drops higher bits, so a count of 256 is
  // written as 0.
  sps.log2_max_pic_order_cnt_lsb_minus4 = 4;
  sps.num_ref_frames = 1;
  sps.pic_width_in_mbs_minus1 = widthInMbs - 1;
  sps.pic_height_in_map_units_minus1 = heightInMapUnits - 1;
  sps.frame_mbs_only_flag = true;
  pps.pic_init_qp_minus26 = 14;
}

OrcSliceHeader H264Builder::Idr(OrcStructure structure) {
  // Header adds the parity to the count, so taking it off here gives an IDR picture the count 0
  // for either field.
  OrcSliceHeader header = Header(kSliceI, 0, -ParityOf(structure), structure);
  header.nal_unit_type = kNalIdrSlice;
  return header;
}

OrcSliceHeader H264Builder::Header(OrcSliceType type, int frameNum, int poc, OrcStructure structure, int activeRefs) {
  return {.nal_ref_idc = 1,
          .nal_unit_type = kNalSlice,
          .slice_type = type,
          .frame_num = frameNum,
          .field_pic_flag = structure != kFrame,
          .bottom_field_flag = structure == kBottomField,
          .pic_order_cnt_lsb = poc + ParityOf(structure),
          .direct_spatial_mv_pred_flag = type == kSliceB,
          .num_ref_idx_active_minus1 = {activeRefs - 1, activeRefs - 1}};
}

Bytes H264Builder::Slice(const OrcSliceHeader& header, int mbCount, Content content) {
  RbspWriter out = SliceHeader(header);

  const bool mbaff = sps.mb_adaptive_frame_field_flag && !header.field_pic_flag;
  const bool inter = header.ListCount() > 0;
  // A field has half the macroblocks of its frame, and in MBAFF frames first_mb_in_slice counts
  // pairs. With 16 macroblocks a field slice from 0 gets 8, and an MBAFF slice from 2 gets 16 - 4
  // = 12.
  if (mbCount < 0) mbCount = (sps.FrameSizeInMbs() >> header.field_pic_flag) - (header.first_mb_in_slice << mbaff);
  if (pps.entropy_coding_mode_flag) return CabacIntraSlice(header, out, mbCount);
  int skipRun = 0;
  bool fieldMb = false;
  for (int mb = 0; mb < mbCount; ++mb) {
    if (inter && (content == Content::kSkipped || Random(0, 5) == 0)) {
      ++skipRun;
      continue;
    }
    if (inter) out.Ue(skipRun);
    // A pair sends its field flag once, with its first macroblock that is not skipped. At a bottom
    // macroblock a pending run means that the top one was skipped; otherwise the top's choice
    // still holds. The run may be cleared only after this test.
    if (mbaff && (mb % 2 == 0 || skipRun > 0)) out.Flag(fieldMb = Random(0, 1));
    skipRun = 0;
    if (inter && Random(0, 7) != 0) {
      WriteInter(out, header, fieldMb, RandomInter(header, fieldMb));
    } else {
      WritePcm(out, header);
    }
  }
  // Skipped macroblocks at the end have no coded one after them to carry their run.
  if (skipRun > 0) out.Ue(skipRun);
  return out.Finish();
}

RbspWriter H264Builder::SliceHeader(const OrcSliceHeader& header) const {
  RbspWriter out(header.nal_ref_idc, header.nal_unit_type);
  WriteHeader(out, header);
  return out;
}

void H264Builder::AddWeights(OrcSliceHeader& header) {
  header.weights.luma_log2_weight_denom = 5;
  header.weights.chroma_log2_weight_denom = 4;
  for (auto& list : header.weights.refs) {
    for (OrcRefWeights& reference : list) {
      reference.luma_weight_flag = Random(0, 3) != 0;
      reference.chroma_weight_flag = Random(0, 3) != 0;
      for (int c = 0; c < 3; ++c) {
        // With the denominators 5 and 4 a neutral weight is 32 for luma and 16 for chroma, and the
        // ranges lie evenly around these. Weights whose flag is off are still drawn, but
        // WriteWeights leaves them out.
        reference.weight[c] = static_cast<int16_t>(c == 0 ? Random(24, 40) : Random(12, 20));
        reference.offset[c] = static_cast<int16_t>(Random(-9, 9));
      }
    }
  }
}

void H264Builder::WriteHeader(RbspWriter& out, const OrcSliceHeader& header) const {
  out.Ue(header.first_mb_in_slice).Ue(header.slice_type).Ue(header.pic_parameter_set_id);
  out.U(sps.log2_max_frame_num_minus4 + 4, header.frame_num);
  if (!sps.frame_mbs_only_flag) out.Flag(header.field_pic_flag);
  if (header.field_pic_flag) out.Flag(header.bottom_field_flag);
  if (header.IsIdr()) out.Ue(header.idr_pic_id);
  if (sps.pic_order_cnt_type == 0) {
    out.U(sps.log2_max_pic_order_cnt_lsb_minus4 + 4, header.pic_order_cnt_lsb);
    const bool hasDelta = pps.bottom_field_pic_order_in_frame_present_flag && !header.field_pic_flag;
    if (hasDelta) out.Se(header.delta_pic_order_cnt_bottom);
  }
  if (pps.redundant_pic_cnt_present_flag) out.Ue(header.redundant_pic_cnt);
  if (header.Type() == kSliceB) out.Flag(header.direct_spatial_mv_pred_flag);
  // num_ref_idx_active_override_flag: the counts always follow, since the PPS gives only one
  // reference per list.
  if (header.ListCount() > 0) out.Flag(true);
  for (int list = 0; list < header.ListCount(); ++list) out.Ue(header.num_ref_idx_active_minus1[list]);
  for (int list = 0; list < header.ListCount(); ++list) WriteModifications(out, header.modifications[list]);
  // In B slices only mode 1 sends weights. Mode 2 has the decoder derive them from the order
  // counts.
  if (header.Type() == kSliceP ? pps.weighted_pred_flag : header.Type() == kSliceB && pps.weighted_bipred_idc == 1) {
    WriteWeights(out, header);
  }
  if (header.IsReference()) WriteMarking(out, header);
  out.Se(header.slice_qp_delta).Ue(header.disable_deblocking_filter_idc);
  if (header.disable_deblocking_filter_idc != 1) out.Se(header.slice_alpha_c0_offset_div2).Se(0);
}

void H264Builder::WriteWeights(RbspWriter& out, const OrcSliceHeader& header) const {
  out.Ue(header.weights.luma_log2_weight_denom);
  if (sps.chroma_format_idc != 0) out.Ue(header.weights.chroma_log2_weight_denom);
  for (int list = 0; list < header.ListCount(); ++list) {
    for (int index = 0; index < header.ActiveRefs(list); ++index) {
      const OrcRefWeights& weights = header.weights.refs[list][index];
      out.Flag(weights.luma_weight_flag);
      if (weights.luma_weight_flag) out.Se(weights.weight[0]).Se(weights.offset[0]);
      // Monochrome streams have no chroma flags or weights, just as they have no chroma
      // denominator above.
      if (sps.chroma_format_idc == 0) continue;
      out.Flag(weights.chroma_weight_flag);
      for (int c = 1; weights.chroma_weight_flag && c < 3; ++c) out.Se(weights.weight[c]).Se(weights.offset[c]);
    }
  }
}

// Nearly flat, and near enough to its neighbours for the deblocking filter to act.
void H264Builder::WritePcm(RbspWriter& out, const OrcSliceHeader& header) {
  // I_PCM is type 25 among the intra types. P slices put 5 types of their own before these and B
  // slices 23, hence 30 and 48; the number of lists, 0 to 2, picks the entry.
  constexpr int kPcmMbType[] = {25, 30, 48};
  out.Ue(kPcmMbType[header.ListCount()]).Align();
  WritePcmSamples(out);
}

void H264Builder::WritePcmSamples(RbspWriter& out) {
  const int level = Random(100, 140);
  // 256 luma samples, and 128 for the two chroma planes of 4:2:0. They lie between 100 and 146.
  for (int i = 0; i < (sps.chroma_format_idc == 0 ? 256 : 384); ++i) out.U(8, level + Random(0, 6));
}

// The context of each bin follows from the kinds of the macroblocks to the left and above (9.3.3.1.1): mb_type,
// coded_block_pattern and intra_chroma_pred_mode count an I_PCM neighbour differently, and an MBAFF frame takes them
// from pairs of either kind (6.4.12.2). Every I_NxN macroblock codes its modes as predicted, chroma DC and no
// residual.
Bytes H264Builder::CabacIntraSlice(const OrcSliceHeader& header, RbspWriter& out, int mbCount) {
  enum Kind : uint8_t { kMissing, kPcm, kNxN };
  const bool mbaff = sps.mb_adaptive_frame_field_flag && !header.field_pic_flag;
  const int width = sps.PicWidthInMbs(), first = header.first_mb_in_slice << mbaff;
  // Indexed by address in the picture, not in the slice, so that neighbours are found by plain
  // subtraction.
  std::vector<Kind> kinds(first + mbCount, kMissing);
  std::vector<bool> fieldPairs(kinds.size() / 2 + 1);
  // Macroblocks before the slice count as missing. The same test catches the negative addresses
  // above the first row.
  const auto kind = [&](int mb) { return mb >= first ? kinds[mb] : kMissing; };
  CabacWriter cabac(out, header, SliceQp(header));
  for (int mb = first; mb < first + mbCount; ++mb) {
    Kind left, above;
    if (mbaff) {
      const int pair = mb / 2, x = pair % width;
      const bool bottom = mb % 2 != 0, pairAbove = 2 * (pair - width) >= first;
      if (!bottom) {
        fieldPairs[pair] = Random(0, 1);
        const bool fieldLeft = x > 0 && 2 * (pair - 1) >= first && fieldPairs[pair - 1];
        // The context rises by one for each neighbouring pair in this slice that is a field pair,
        // so it is 70 to 72.
        cabac.Decision(70 + fieldLeft + (pairAbove && fieldPairs[pair - width]), fieldPairs[pair]);
      }
      // Every macroblock here is I_PCM in an MBAFF frame, so it matters only whether a neighbour
      // exists, not which one of its pair is taken. The bottom of a frame pair has the top of its
      // own pair above it.
      left = x > 0 ? kind(2 * (pair - 1)) : kMissing;
      above = bottom && !fieldPairs[pair] ? kinds[mb - 1] : pairAbove ? kind(2 * (pair - width) + 1) : kMissing;
      kinds[mb] = kPcm;
    } else {
      left = mb % width > 0 ? kind(mb - 1) : kMissing;
      above = kind(mb - width);
      kinds[mb] = Random(0, 2) ? kPcm : kNxN;
    }
    // The bin says that the macroblock is not I_NxN. Its context counts the neighbours that exist
    // and are not I_NxN either: 3 for none, 5 for two.
    cabac.Decision(3 + (left != kMissing && left != kNxN) + (above != kMissing && above != kNxN), kinds[mb] == kPcm);
    if (kinds[mb] == kPcm) {
      // This bin completes the I_PCM type and flushes the coder. Only then can the samples go out
      // as plain bytes, and the coder must restart before the next bin.
      cabac.Terminate(true);
      WritePcmSamples(out.Align());
      cabac.Restart();
    } else {
      for (int block = 0; block < 16; ++block) cabac.Decision(68, true);  // prev_intra4x4_pred_mode_flag
      if (sps.chroma_format_idc != 0) cabac.Decision(64, false);          // intra_chroma_pred_mode
      // The luma bins of coded_block_pattern count a neighbouring 8x8 block without residual, but not I_PCM.
      for (int block = 0; block < 4; ++block) {
        // Blocks 1 and 3 have their left neighbour in this macroblock, blocks 2 and 3 the one
        // above; these have no residual and count. Block 3 thus always takes 73 + 1 + 2 = 76, and
        // block 0 between two I_PCM neighbours takes 73.
        const bool fromLeft = block & 1 ? true : left == kNxN, fromAbove = block & 2 ? true : above == kNxN;
        cabac.Decision(73 + fromLeft + 2 * fromAbove, false);
      }
      if (sps.chroma_format_idc != 0) {
        cabac.Decision(77 + (left == kPcm) + 2 * (above == kPcm), false);  // chroma: I_PCM counts as coded
      }
    }
    // Only a bottom macroblock can end an MBAFF slice, so `mbCount` must be even there for the
    // code to be flushed.
    if (!mbaff || mb % 2 != 0) cabac.Terminate(mb == first + mbCount - 1);  // end_of_slice_flag, after pairs
  }
  // The flush has already written the stop bit; Finish would add a second.
  return out.FinishWritten();
}

InterMb H264Builder::RandomInter(const OrcSliceHeader& header, bool fieldMb) {
  InterMb mb;
  // A set of lists by bits: 1 for the first, 2 for the second, 3 for both. P slices have only the
  // first.
  const int lists = header.Type() == kSliceB ? Random(1, 3) : 1;
  for (int list = 0; list < 2; ++list) {
    // A field macroblock in an MBAFF frame refers to single fields, so two active frames give the
    // indices 0 to 3.
    const int last = (header.ActiveRefs(list) << fieldMb) - 1;
    if (lists >> list & 1) mb.refIdx[list] = last == 0 ? 0 : last == 1 ? !Random(0, 1) : Random(0, last);
  }
  for (int list = 0; list < 2; ++list) {
    // These are differences from the predicted vector, so the vectors themselves can grow beyond
    // 9.
    if (mb.refIdx[list] >= 0) mb.mvd[list] = OrcMv{Random(-9, 9), Random(-9, 9)};
  }
  return mb;
}

void H264Builder::WriteInter(RbspWriter& out, const OrcSliceHeader& header, bool fieldMb, const InterMb& mb) {
  // The B types 1, 2 and 3 are also the sets of lists that they use.
  out.Ue(header.Type() == kSliceB ? (mb.refIdx[0] >= 0) + 2 * (mb.refIdx[1] >= 0) : 0);
  for (int list = 0; list < 2; ++list) {
    const int last = (header.ActiveRefs(list) << fieldMb) - 1;
    // With a single candidate the index is implied and nothing is written. With two it is one
    // inverted bit, so index 1 is written as 0; otherwise it is Exp-Golomb.
    if (mb.refIdx[list] < 0 || last == 0) continue;
    last == 1 ? out.Flag(mb.refIdx[list] == 0) : out.Ue(mb.refIdx[list]);
  }
  for (int list = 0; list < 2; ++list) {
    if (mb.refIdx[list] >= 0) out.Se(mb.mvd[list].x).Se(mb.mvd[list].y);
  }
  // Code 0 means an empty pattern for inter macroblocks, so neither a QP delta nor residual
  // follows.
  out.Ue(0);  // coded_block_pattern
}

Bytes H264Builder::SliceOf(const OrcSliceHeader& header, std::initializer_list<std::optional<InterMb>> mbs) const {
  RbspWriter out = SliceHeader(header);
  int skipRun = 0;
  for (const std::optional<InterMb>& mb : mbs) {
    // Each coded macroblock carries the number skipped before it: coded, skipped, skipped, coded
    // gives the runs 0 and 2.
    if (mb) WriteInter(out.Ue(skipRun), header, false, *mb);
    skipRun = mb ? 0 : skipRun + 1;
  }
  if (skipRun > 0) out.Ue(skipRun);
  return out.Finish();
}

void AddMarking(OrcSliceHeader& header, std::initializer_list<OrcMarkingOperation> operations) {
  // Appends to what the header already holds. The end mark doesn't belong in the list, as
  // WriteMarking adds it.
  for (const OrcMarkingOperation& operation : operations) header.marking.operations[header.marking.count++] = operation;
}

void AddModifications(OrcSliceHeader& header, int list, std::initializer_list<OrcListModification> operations) {
  OrcListModifications& modifications = header.modifications[list];
  for (const OrcListModification& operation : operations) modifications.operations[modifications.count++] = operation;
}

}  // namespace kestrix::test
