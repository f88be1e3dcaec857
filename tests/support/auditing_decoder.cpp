#include "tests/support/auditing_decoder.h"

#include <algorithm>
#include <set>

#include "orcane/api/decoder_handle.h"
#include "tests/support/h264_builder.h"

namespace kestrix::test {

using namespace orcane;

namespace {

constexpr size_t kStartCodeSize = 3;

bool IsEmpty(DXVA_PicEntry_H264 entry) { return entry.Index7Bits == 0x7f && entry.AssociatedFlag; }

Bytes RebuildSps(const DXVA_PicParams_H264& p, const OrcSps& offsets) {
  RbspWriter out(3, kNalSps);
  out.U(8, kProfileHigh).U(8, 0).U(8, 42).Ue(0);
  out.Ue(p.chroma_format_idc).Ue(p.bit_depth_luma_minus8).Ue(p.bit_depth_chroma_minus8).U(2, 0);
  out.Ue(p.log2_max_frame_num_minus4).Ue(p.pic_order_cnt_type);
  if (p.pic_order_cnt_type == 0) out.Ue(p.log2_max_pic_order_cnt_lsb_minus4);
  if (p.pic_order_cnt_type == 1) {
    out.Flag(p.delta_pic_order_always_zero_flag).Se(offsets.offset_for_non_ref_pic);
    out.Se(offsets.offset_for_top_to_bottom_field).Ue(offsets.num_ref_frames_in_pic_order_cnt_cycle);
    for (int i = 0; i < offsets.num_ref_frames_in_pic_order_cnt_cycle; ++i) out.Se(offsets.offset_for_ref_frame[i]);
  }
  out.Ue(p.num_ref_frames).Flag(false).Ue(p.wFrameWidthInMbsMinus1).Ue(p.wFrameHeightInMbsMinus1);
  return out.Flag(p.frame_mbs_only_flag).Flag(p.direct_8x8_inference_flag).U(2, 0).Finish();
}

Bytes RebuildPps(const DXVA_PicParams_H264& p, uint32_t id) {
  RbspWriter out(3, kNalPps);
  out.Ue(id).Ue(0).Flag(p.entropy_coding_mode_flag).Flag(p.pic_order_present_flag).Ue(p.num_slice_groups_minus1);
  out.Ue(p.num_ref_idx_l0_active_minus1).Ue(p.num_ref_idx_l1_active_minus1);
  out.Flag(p.weighted_pred_flag).U(2, p.weighted_bipred_idc);
  out.Se(p.pic_init_qp_minus26).Se(p.pic_init_qs_minus26).Se(p.chroma_qp_index_offset);
  out.Flag(p.deblocking_filter_control_present_flag).Flag(p.constrained_intra_pred_flag);
  out.Flag(p.redundant_pic_cnt_present_flag).Flag(p.transform_8x8_mode_flag).Flag(false);
  return out.Se(p.second_chroma_qp_index_offset).Finish();
}

// pic_parameter_set_id of the first slice, which comes too early for an emulation-prevention byte.
uint32_t PpsIdOf(std::span<const uint8_t> sample) {
  Bytes header(sample.begin() + 5, sample.end());
  const size_t size = header.size();
  header.resize(size + kBitReaderPadding);
  OrcBitReader reader;
  KX_AUDIT(reader.Init({header.data(), size}) == OrcOk);
  reader.ReadUe();
  reader.ReadUe();
  return reader.ReadUe();
}

void AuditConstants(const Submission& submission) {
  const DXVA_PicParams_H264& picture = submission.picture;
  KX_AUDIT(picture.ContinuationFlag == 1 && picture.MbsConsecutiveFlag == 1 && picture.NonExistingFrameFlags == 0);
  KX_AUDIT(!picture.field_pic_flag && !picture.MbaffFrameFlag && !picture.CurrPic.AssociatedFlag);
  const auto scales = std::as_bytes(std::span(&submission.matrix, 1));
  KX_AUDIT(std::count(scales.begin(), scales.end(), std::byte{16}) == std::ssize(scales));
}

void AuditSliceHeader(const DXVA_Slice_H264_Long& control, const OrcParsedSlice& slice) {
  const OrcSliceHeader& header = slice.header;
  KX_AUDIT(control.first_mb_in_slice == header.first_mb_in_slice);
  KX_AUDIT(control.BitOffsetToSliceData + 8u == slice.data.Position());
  KX_AUDIT(control.slice_type == header.Type());
  KX_AUDIT(header.ListCount() < 1 || control.num_ref_idx_l0_active_minus1 + 1 == header.ActiveRefs(0));
  KX_AUDIT(header.ListCount() < 2 || control.num_ref_idx_l1_active_minus1 + 1 == header.ActiveRefs(1));
  KX_AUDIT(control.slice_alpha_c0_offset_div2 == header.slice_alpha_c0_offset_div2);
  KX_AUDIT(control.slice_beta_offset_div2 == header.slice_beta_offset_div2);
  KX_AUDIT(control.slice_qp_delta == header.slice_qp_delta);
  KX_AUDIT(control.direct_spatial_mv_pred_flag == header.direct_spatial_mv_pred_flag);
  KX_AUDIT(control.cabac_init_idc == header.cabac_init_idc);
  KX_AUDIT(control.disable_deblocking_filter_idc == header.disable_deblocking_filter_idc);
}

}  // namespace

Bytes CutSlices(const Submission& submission) {
  const std::span<const uint8_t> bitstream = submission.bitstream;
  KX_AUDIT(bitstream.size() % 128 == 0 && !submission.slices.empty());
  Bytes sample;
  for (const DXVA_Slice_H264_Long& control : submission.slices) {
    KX_AUDIT(control.BSNALunitDataLocation == sample.size() + 1 && control.wBadSliceChopping == 0);
    KX_AUDIT(control.SliceBytesInBuffer > kStartCodeSize);
    KX_AUDIT(uint64_t{control.BSNALunitDataLocation} + control.SliceBytesInBuffer <= bitstream.size());
    const std::span<const uint8_t> slice = bitstream.subspan(control.BSNALunitDataLocation, control.SliceBytesInBuffer);
    KX_AUDIT(bitstream[sample.size()] == 0 && slice[0] == 0 && slice[1] == 0 && slice[2] == 1);
    const std::span<const uint8_t> unit = slice.subspan(kStartCodeSize);
    KX_AUDIT(NalTypeOf(unit) == kNalSlice || NalTypeOf(unit) == kNalIdrSlice);
    for (const int shift : {24, 16, 8, 0}) sample.push_back(static_cast<uint8_t>(unit.size() >> shift));
    sample.insert(sample.end(), unit.begin(), unit.end());
  }
  KX_AUDIT(std::all_of(bitstream.begin() + sample.size(), bitstream.end(), [](uint8_t byte) { return byte == 0; }));
  return sample;
}

Bytes AuditingDecoder::Decode(const Submission& submission) {
  const DXVA_PicParams_H264& picture = submission.picture;
  const Bytes sample = CutSlices(submission);
  AuditConstants(submission);
  if (!decoder_) Open(picture, sample);
  AuditReferences(picture);

  KX_AUDIT(OrcApiDecodeSample(*decoder_, sample, {}) == OrcOk);
  const std::span<const OrcSliceJob> jobs = decoder_->driver.SliceJobs();
  KX_AUDIT(decoder_->sample.pictureCount == 1 && jobs.size() == submission.slices.size());
  AuditPicture(picture);
  for (size_t i = 0; mode_.longFormat && i < jobs.size(); ++i) {
    AuditSliceHeader(submission.slices[i], decoder_->sample.pictures[0].slices[i]);
    AuditLists(picture, submission.slices[i], jobs[i]);
  }
  surfaceOf_[jobs.front().input.picture] = picture.CurrPic.Index7Bits;

  const int width = 16 * (picture.wFrameWidthInMbsMinus1 + 1);
  const int height = 16 * (picture.wFrameHeightInMbsMinus1 + 1);
  Bytes frame(width * height * 3 / 2);
  const Block<uint8_t> luma{frame.data(), width};
  OrcOutputInfo info;
  KX_AUDIT(OrcApiDecodeAndOutput(*decoder_, {.plane0 = luma, .plane1 = luma.At(0, height), .rows = height}, info) ==
           OrcOk);
  KX_AUDIT(info.pictureWritten && !info.concealed);
  return frame;
}

void AuditingDecoder::Open(const DXVA_PicParams_H264& picture, std::span<const uint8_t> sample) {
  const OrcParameterSets sets{{RebuildSps(picture, offsets_)}, {RebuildPps(picture, PpsIdOf(sample))}};
  KX_AUDIT(OrcApiDecoderCreate(decoder_, sets, {.threads = 1}) == OrcOk);
}

// Before the picture is decoded.
void AuditingDecoder::AuditReferences(const DXVA_PicParams_H264& picture) const {
  // Surface, long-term flag, frame number or index, and the two order counts.
  using Reference = std::tuple<int, bool, int, int32_t, int32_t>;
  std::multiset<Reference> expected, submitted;
  const OrcDpbGop* gop = decoder_->driver.Store().Dpb().inputGop;
  for (const OrcPicture* frame : gop ? gop->Pictures() : OrcPictureSpan()) {
    if (!frame->IsReference()) continue;
    KX_AUDIT(surfaceOf_.contains(frame) && surfaceOf_.at(frame) != picture.CurrPic.Index7Bits);
    const int number = frame->IsLongTerm() ? frame->longTermFrameIdx : frame->frameNum;
    expected.insert({surfaceOf_.at(frame), frame->IsLongTerm(), number, frame->topPoc, frame->bottomPoc});
  }
  for (int j = 0; j < 16; ++j) {
    const DXVA_PicEntry_H264 entry = picture.RefFrameList[j];
    KX_AUDIT((picture.UsedForReferenceFlags >> 2 * j & 3) == (IsEmpty(entry) ? 0u : 3u));
    if (IsEmpty(entry)) continue;
    submitted.insert({+entry.Index7Bits, entry.AssociatedFlag != 0, +picture.FrameNumList[j],
                      +picture.FieldOrderCntList[j][0], +picture.FieldOrderCntList[j][1]});
  }
  KX_AUDIT(submitted == expected);
}

// The counts are derived beside the decoder, since operation 5 has changed those of its picture by now.
void AuditingDecoder::AuditPicture(const DXVA_PicParams_H264& picture) {
  const OrcCodedPicture& coded = decoder_->sample.pictures[0];
  const OrcSliceHeader& header = coded.slices.front().header;
  KX_AUDIT(picture.frame_num == header.frame_num && picture.RefPicFlag == header.IsReference());
  const auto isIntra = [](const OrcParsedSlice& slice) { return slice.header.Type() == kSliceI; };
  KX_AUDIT(picture.IntraPicFlag == std::all_of(coded.slices.begin(), coded.slices.end(), isIntra));

  OrcFieldCounts counts;
  KX_AUDIT(OrcPocCompute(coded.sps, header, pocState_, counts) == OrcOk);
  KX_AUDIT(picture.CurrFieldOrderCnt[0] == counts.top && picture.CurrFieldOrderCnt[1] == counts.bottom);
  for (const OrcMarkingOperation& operation : header.marking.Operations()) {
    if (operation.memory_management_control_operation == kMmcoReset) OrcPocRebase(counts, pocState_);
  }
}

void AuditingDecoder::AuditLists(const DXVA_PicParams_H264& picture, const DXVA_Slice_H264_Long& control,
                                 const OrcSliceJob& job) const {
  for (const int list : {0, 1}) {
    for (int index = 0; index < kMaxRefIdxCount; ++index) {
      const DXVA_PicEntry_H264 entry = control.RefPicList[list][index];
      KX_AUDIT(IsEmpty(entry) == (index >= job.input.header->ActiveRefs(list)));
      if (IsEmpty(entry)) continue;
      KX_AUDIT(entry.Index7Bits < 16 && !entry.AssociatedFlag);
      const int surface = (mode_.listsHoldSurfaces ? entry : picture.RefFrameList[entry.Index7Bits]).Index7Bits;
      KX_AUDIT(surface == surfaceOf_.at(job.refLists.list[list][index].picture));
    }
  }
}

}  // namespace kestrix::test
