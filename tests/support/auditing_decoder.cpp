#include "tests/support/auditing_decoder.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "codecs/h264/avc_configuration.h"
#include "orcane/api/decoder_handle.h"
#include "tests/support/h264_builder.h"

namespace kestrix::test {

using namespace orcane;

namespace {

constexpr size_t kStartCodeSize = 3;
constexpr uint8_t kFlatScale = 16;              // Flat_4x4_16 and Flat_8x8_16 (H.264 7.4.2.1.1)
constexpr int kFirstLevelWithLargeBipred = 31;  // where MinLumaBiPredSize becomes 8x8 (H.264 Table A-1)
constexpr int kBitsOfNalHeader = 8;

bool IsEmpty(DXVA_PicEntry_H264 entry) { return entry.Index7Bits == 0x7f && entry.AssociatedFlag; }

// Names the first byte that differs.
template <class Record>
void AuditRecord(const char* name, const Record& submitted, const Record& expected) {
  const auto sent = std::as_bytes(std::span(&submitted, 1));
  const auto wanted = std::as_bytes(std::span(&expected, 1));
  const auto differs = std::mismatch(sent.begin(), sent.end(), wanted.begin()).first;
  if (differs == sent.end()) return;
  const ptrdiff_t at = differs - sent.begin();
  throw AuditFailure(std::string(name) + ", byte " + std::to_string(at) + ": " + std::to_string(int(sent[at])) +
                     " where " + std::to_string(int(wanted[at])) + " is due");
}

// Beyond their type and size, the descriptors of buffers for a decoder of whole slices hold nothing.
void AuditDescriptors(std::span<const DXVA2_DecodeBufferDesc> descriptors) {
  for (const DXVA2_DecodeBufferDesc& descriptor : descriptors) {
    DXVA2_DecodeBufferDesc expected{};
    expected.CompressedBufferType = descriptor.CompressedBufferType;
    expected.DataSize = descriptor.DataSize;
    AuditRecord("a buffer descriptor", descriptor, expected);
  }
}

// Streams with scaling matrices are refused, so every scale is flat.
void AuditMatrix(const DXVA_Qmatrix_H264& matrix, const OrcCodedPicture& coded) {
  KX_AUDIT(!coded.sps.seq_scaling_matrix_present_flag && !coded.slices.front().pps.pic_scaling_matrix_present_flag);
  DXVA_Qmatrix_H264 expected;
  std::memset(&expected, kFlatScale, sizeof expected);
  AuditRecord("the inverse-quantisation matrix", matrix, expected);
}

void FillFromSps(const OrcSps& sps, DXVA_PicParams_H264& out) {
  out.wFrameWidthInMbsMinus1 = sps.PicWidthInMbs() - 1;
  out.wFrameHeightInMbsMinus1 = sps.FrameHeightInMbs() - 1;
  out.num_ref_frames = sps.num_ref_frames;
  out.residual_colour_transform_flag = sps.separate_colour_plane_flag;
  out.chroma_format_idc = sps.chroma_format_idc;
  out.frame_mbs_only_flag = sps.frame_mbs_only_flag;
  out.MinLumaBipredSize8x8Flag = sps.level_idc >= kFirstLevelWithLargeBipred;
  out.bit_depth_luma_minus8 = sps.bit_depth_luma_minus8;
  out.bit_depth_chroma_minus8 = sps.bit_depth_chroma_minus8;
  out.log2_max_frame_num_minus4 = sps.log2_max_frame_num_minus4;
  out.pic_order_cnt_type = sps.pic_order_cnt_type;
  out.log2_max_pic_order_cnt_lsb_minus4 = sps.log2_max_pic_order_cnt_lsb_minus4;
  out.delta_pic_order_always_zero_flag = sps.delta_pic_order_always_zero_flag;
  out.direct_8x8_inference_flag = sps.direct_8x8_inference_flag;
}

// Orcane takes no slice groups, so their type, rate and map stay 0.
void FillFromPps(const OrcPps& pps, DXVA_PicParams_H264& out) {
  out.constrained_intra_pred_flag = pps.constrained_intra_pred_flag;
  out.weighted_pred_flag = pps.weighted_pred_flag;
  out.weighted_bipred_idc = pps.weighted_bipred_idc;
  out.MbsConsecutiveFlag = pps.num_slice_groups_minus1 == 0;
  out.transform_8x8_mode_flag = pps.transform_8x8_mode_flag;
  out.pic_init_qs_minus26 = pps.pic_init_qs_minus26;
  out.chroma_qp_index_offset = pps.chroma_qp_index_offset;
  out.second_chroma_qp_index_offset = pps.second_chroma_qp_index_offset;
  out.pic_init_qp_minus26 = pps.pic_init_qp_minus26;
  out.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  out.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  out.entropy_coding_mode_flag = pps.entropy_coding_mode_flag;
  out.pic_order_present_flag = pps.bottom_field_pic_order_in_frame_present_flag;
  out.num_slice_groups_minus1 = pps.num_slice_groups_minus1;
  out.deblocking_filter_control_present_flag = pps.deblocking_filter_control_present_flag;
  out.redundant_pic_cnt_present_flag = pps.redundant_pic_cnt_present_flag;
}

// The references, which come in an order of the decoder's choosing, are those of the submission once AuditReferences
// has found them right; they must fill the first entries.
void FillReferences(const DXVA_PicParams_H264& submitted, DXVA_PicParams_H264& out) {
  std::memset(out.RefFrameList, 0xff, sizeof out.RefFrameList);
  for (int j = 0; j < 16 && !IsEmpty(submitted.RefFrameList[j]); ++j) {
    out.RefFrameList[j] = submitted.RefFrameList[j];
    out.FrameNumList[j] = submitted.FrameNumList[j];
    std::copy_n(submitted.FieldOrderCntList[j], 2, out.FieldOrderCntList[j]);
    out.UsedForReferenceFlags |= 3u << 2 * j;
  }
}

DXVA_PicParams_H264 ExpectedPicture(const OrcCodedPicture& coded, const OrcFieldCounts& counts,
                                    const DXVA_PicParams_H264& submitted) {
  const OrcSliceHeader& header = coded.slices.front().header;
  DXVA_PicParams_H264 out{};
  FillFromSps(coded.sps, out);
  FillFromPps(coded.slices.front().pps, out);
  FillReferences(submitted, out);
  out.CurrPic.Index7Bits = submitted.CurrPic.Index7Bits;  // which the device holds against the frame's target
  out.field_pic_flag = header.field_pic_flag;
  out.MbaffFrameFlag = header.mbaffFrame;
  out.RefPicFlag = header.IsReference();
  const auto isIntra = [](const OrcParsedSlice& slice) { return slice.header.Type() == kSliceI; };
  out.IntraPicFlag = std::all_of(coded.slices.begin(), coded.slices.end(), isIntra);
  out.Reserved16Bits = 3;  // what drivers expect of a host that does not parse below the slice header
  out.CurrFieldOrderCnt[0] = counts.top;
  out.CurrFieldOrderCnt[1] = counts.bottom;
  out.ContinuationFlag = 1;
  out.frame_num = header.frame_num;
  // Left 0: sp_for_switch_flag, since Orcane takes no SP slice; NonExistingFrameFlags, since gaps in frame_num are
  // refused; and StatusReportFeedbackNumber, where the decoder asks for no status reports.
  return out;
}

// Where the slice lies and what its lists hold have been audited by CutSlices and AuditLists.
DXVA_Slice_H264_Long ExpectedSlice(const OrcParsedSlice& slice, const DXVA_Slice_H264_Long& submitted) {
  const OrcSliceHeader& header = slice.header;
  DXVA_Slice_H264_Long out{};
  out.BSNALunitDataLocation = submitted.BSNALunitDataLocation;
  out.SliceBytesInBuffer = submitted.SliceBytesInBuffer;
  std::memcpy(out.RefPicList, submitted.RefPicList, sizeof out.RefPicList);
  out.first_mb_in_slice = header.first_mb_in_slice;
  out.BitOffsetToSliceData = slice.data.Position() - kBitsOfNalHeader;
  out.slice_type = header.Type();
  // No override reaches a list that the slice does not use, so that list keeps the default of the PPS.
  const auto activeMinus1 = [&](int list, int fallback) {
    return list < header.ListCount() ? header.num_ref_idx_active_minus1[list] : fallback;
  };
  out.num_ref_idx_l0_active_minus1 = activeMinus1(0, slice.pps.num_ref_idx_l0_default_active_minus1);
  out.num_ref_idx_l1_active_minus1 = activeMinus1(1, slice.pps.num_ref_idx_l1_default_active_minus1);
  out.slice_alpha_c0_offset_div2 = header.slice_alpha_c0_offset_div2;
  out.slice_beta_offset_div2 = header.slice_beta_offset_div2;
  out.slice_qp_delta = header.slice_qp_delta;
  out.redundant_pic_cnt = header.redundant_pic_cnt;
  out.direct_spatial_mv_pred_flag = header.direct_spatial_mv_pred_flag;
  out.cabac_init_idc = header.cabac_init_idc;
  out.disable_deblocking_filter_idc = header.disable_deblocking_filter_idc;
  // Left 0: the weight denominators and weights, since streams with weighted prediction are refused and no slice has
  // a pred_weight_table; slice_qs_delta, which only SP and SI slices have; and NumMbsForSlice and slice_id, which the
  // decoder does not send.
  KX_AUDIT(!slice.pps.weighted_pred_flag && slice.pps.weighted_bipred_idc == 0);
  return out;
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
  AuditDescriptors(submission.descriptors);
  if (!decoder_) Open();
  AuditReferences(picture);

  KX_AUDIT(OrcApiDecodeSample(*decoder_, sample, {}) == OrcOk);
  const std::span<const OrcSliceJob> jobs = decoder_->driver.SliceJobs();
  KX_AUDIT(decoder_->sample.pictureCount == 1 && jobs.size() == submission.slices.size());
  const OrcCodedPicture& coded = decoder_->sample.pictures[0];
  AuditPicture(picture);
  AuditMatrix(submission.matrix, coded);
  for (size_t i = 0; mode_.longFormat && i < jobs.size(); ++i) {
    AuditLists(picture, submission.slices[i], jobs[i]);
    AuditRecord("the slice control", submission.slices[i], ExpectedSlice(coded.slices[i], submission.slices[i]));
  }
  surfaceOf_[jobs.front().input.picture] = picture.CurrPic.Index7Bits;

  const int width = 16 * (picture.wFrameWidthInMbsMinus1 + 1);
  const int height = 16 * (picture.wFrameHeightInMbsMinus1 + 1);
  Bytes frame(width * height * 3 / 2);
  const Block<uint8_t> luma{frame.data(), width};
  OrcOutputInfo info;
  // The whole coded picture, which the window is then cut from.
  const OrcOutputBuffer whole = {
      .plane0 = luma, .plane1 = luma.At(0, height), .rows = height, .width = width, .height = height};
  KX_AUDIT(OrcApiDecodeAndOutput(*decoder_, whole, info) == OrcOk);
  KX_AUDIT(info.pictureWritten && !info.concealed);
  return frame;
}

void AuditingDecoder::Open() {
  h264::AvcConfiguration configuration;
  KX_AUDIT(h264::H264VideoDecoder_ParseAVCDecoderConfiguration(record_, configuration) == KXSuccess);
  KX_AUDIT(OrcApiDecoderCreate(decoder_, configuration.sets, {.threads = 1}) == OrcOk);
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
  OrcFieldCounts counts;
  KX_AUDIT(OrcPocCompute(coded.sps, header, pocState_, counts) == OrcOk);
  AuditRecord("the picture parameters", picture, ExpectedPicture(coded, counts, picture));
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
