/*
 * Turns the encoder settings into the parameter sets of an H.264 stream, and writes the active
 * picture parameter set and the buffering-period SEI. The sequence record is filled first, since
 * the picture records take their id and their limit on reference indices from it. An optional
 * second picture record copies the first with CABAC switched on, and an index kept beside the
 * records picks the one that is written.
 */
#include "orcane/encoder/stream_headers.h"

#include <algorithm>

#include "orcane/common/levels.h"
#include "orcane/common/planes.h"
#include "orcane/common/scaling_lists.h"
#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/encoder/slice_layout.h"

namespace orcane {
namespace {

constexpr int kMaxChromaQpOffset = 12;
// Slices code their QP as a difference from this. The PPS stores it relative to 26, so 28 goes out
// as 2.
constexpr int kPicInitQp = 28;
// 24 bits hold up to 16777215, about 186 seconds in 90 kHz ticks.
constexpr int kDelayBits = 24;

// Hides the padding that fills up the last macroblocks, on top of the caller's own cropping.
// Offsets count chroma samples in 4:2:0, hence the unit of 2, and luma samples in monochrome. A
// width of 1912 in 120 macroblocks leaves 8 columns, which add 4 to the right offset.
void SetCropping(const OrcEncoderSettings& settings, OrcSps& sps) {
  const int padRight = kMbSize * sps.PicWidthInMbs() - settings.width;
  const int padBottom = kMbSize * sps.PicHeightInMapUnits() - settings.codedHeight;
  const int unit = settings.monochrome ? 1 : 2;
  sps.frame_cropping_flag = settings.cropEnabled || padRight > 0 || padBottom > 0;
  sps.frame_crop_left_offset = settings.cropValues.left;
  sps.frame_crop_right_offset = padRight / unit + settings.cropValues.right;
  sps.frame_crop_top_offset = settings.cropValues.top;
  sps.frame_crop_bottom_offset = padBottom / unit + settings.cropValues.bottom;
}

void SetCounterWidths(const OrcEncoderSettings& settings, OrcSps& sps) {
  sps.log2_max_frame_num_minus4 = std::max<int>(settings.bPyramidDepth, 5) - 4;
  // A pyramid depth of 5 or less gives 7 bits, a range of 128, which is enough for up to 30 B
  // frames. With 31 the step of 64 reaches half the range, and the loop widens it to 8 bits.
  sps.log2_max_pic_order_cnt_lsb_minus4 = sps.log2_max_frame_num_minus4 + 2;

  // The step from one anchor to the next must stay below half the range (H.264 8.2.1.1).
  while (2 * (settings.bFrames + 1) >= sps.MaxPicOrderCntLsb() / 2) ++sps.log2_max_pic_order_cnt_lsb_minus4;
}

void SetScalingMatrices(OrcSps& sps) {
  sps.seq_scaling_matrix_present_flag = true;
  // A 4x4 list left out would fall back to the standard's default matrix or to the list before it,
  // so each is sent to keep it flat.
  sps.scaling.scaling_list_present_flag.fill(true);
  for (auto& list : sps.scaling.lists.list4x4) list.fill(kFlatWeightScale);
  sps.scaling.lists.list8x8 = {kDefault8x8Intra, kDefault8x8Inter};
}

OrcVui OrcEncVuiInit(const OrcEncoderSettings& settings) {
  OrcVui vui;
  vui.aspect_ratio_info_present_flag = true;
  vui.aspect_ratio_idc = settings.aspectRatioIdc;
  vui.sar_width = settings.sarWidth;
  vui.sar_height = settings.sarHeight;
  vui.video_signal_type_present_flag = true;
  vui.video_format = settings.videoFormat;
  vui.video_full_range_flag = settings.videoFullRange;
  vui.colour_description_present_flag = true;
  vui.colour_primaries = settings.colourPrimaries;
  vui.transfer_characteristics = settings.transferCharacteristics;
  vui.matrix_coefficients = settings.matrixCoefficients;
  vui.chroma_loc_info_present_flag = settings.chromaLocPresent;
  vui.chroma_sample_loc_type_top_field = settings.chromaLocTop;
  vui.chroma_sample_loc_type_bottom_field = settings.chromaLocBottom;

  vui.nal_hrd_parameters_present_flag = true;
  vui.hrd.bit_rate_scale = settings.hrdBitRateScale;
  vui.hrd.cpb_size_scale = settings.hrdCpbSizeScale;
  vui.hrd.bit_rate_value_minus1[0] = settings.hrdBitRateValueMinus1;
  vui.hrd.cpb_size_value_minus1[0] = settings.hrdCpbSizeValueMinus1;
  vui.hrd.initial_cpb_removal_delay_length_minus1 = kDelayBits - 1;
  vui.hrd.cpb_removal_delay_length_minus1 = kDelayBits - 1;
  vui.hrd.dpb_output_delay_length_minus1 = kDelayBits - 1;
  vui.hrd.time_offset_length = kDelayBits;
  return vui;
}

OrcSps OrcEncSpsInit(const OrcEncoderSettings& settings) {
  OrcSps sps;
  sps.profile_idc = settings.spsProfileIdc;
  sps.level_idc = settings.spsLevelIdc;
  sps.constraint_set0_flag = settings.constraintSet0Flag;
  sps.constraint_set1_flag = settings.constraintSet1Flag;
  sps.constraint_set2_flag = settings.constraintSet2Flag;
  sps.constraint_set3_flag = settings.constraintSet3Flag;
  sps.chroma_format_idc = settings.monochrome ? 0 : 1;
  if (settings.scalingMatrices) SetScalingMatrices(sps);
  SetCounterWidths(settings, sps);
  sps.num_ref_frames = OrcEncRefFrameCount(settings);
  sps.pic_width_in_mbs_minus1 = OrcMbCountFromPixels(settings.width) - 1;
  sps.pic_height_in_map_units_minus1 = OrcMbCountFromPixels(settings.codedHeight) - 1;
  sps.frame_mbs_only_flag = !settings.fieldCoding;
  sps.direct_8x8_inference_flag = settings.direct8x8Inference;
  // Works from the size in macroblocks, so both size fields must be set by now.
  SetCropping(settings, sps);
  sps.vui_parameters_present_flag = settings.vuiPresent;
  if (settings.vuiPresent) sps.vui = OrcEncVuiInit(settings);
  return sps;
}

OrcPps OrcEncPpsInit(const OrcEncoderSettings& settings, const OrcSps& sps) {
  OrcPps pps;
  pps.seq_parameter_set_id = sps.seq_parameter_set_id;
  pps.entropy_coding_mode_flag = settings.cabac;
  pps.bottom_field_pic_order_in_frame_present_flag = true;
  for (int list = 0; list < 2; ++list) OrcEncSetDefaultRefIdx(settings.refCount, list, sps, pps);
  pps.weighted_pred_flag = settings.weightedP && settings.fastMbPath;
  pps.weighted_bipred_idc = settings.weightedB && settings.fastMbPath ? 1 : 0;
  pps.pic_init_qp_minus26 = kPicInitQp - 26;
  pps.chroma_qp_index_offset = std::clamp<int>(settings.chromaQpOffset, -kMaxChromaQpOffset, kMaxChromaQpOffset);
  pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
  // Without this flag the slice headers carry no filter fields and the filter runs with its
  // defaults, so every mode but kOn needs it, as does a stacked layout.
  pps.deblocking_filter_control_present_flag =
      settings.deblockMode != OrcDeblockMode::kOn || OrcEncFindStackedLayout(settings);
  // Intra macroblocks then do not predict from inter-coded neighbours, which could carry damage
  // from earlier pictures into a refreshed area.
  pps.constrained_intra_pred_flag = settings.refreshMode != OrcRefreshMode::kOff;
  pps.transform_8x8_mode_flag = settings.transform8x8;
  return pps;
}

// Raises the count that the structure of B pictures needs to what the references to search need.
int OrcEncSetRefFrameCount(const OrcEncoderSettings& settings, int count) {
  // Two fields share a frame, so with field coding 5 references need (5 + 1) / 2 = 3 frames.
  count = std::max(count, settings.fieldCoding ? (settings.refCount + 1) / 2 : +settings.refCount);

  // Temporal direct prediction needs the references of the co-located picture to be there still.
  if (settings.refCount > 1 && !settings.directSpatial && settings.bFrames > 0) ++count;
  return count;
}

}  // namespace

int OrcEncRefFrameCount(const OrcEncoderSettings& settings) {
  const int depth = settings.bPyramidDepth;
  // Depths of 3, 4 and 5 give 2, 4 and 8 frames, but with explicitMarking 3, 4 and 5.
  int count = depth == 0 ? 2 : depth <= 2 || settings.explicitMarking ? depth : 1 << (depth - 2);
  if (settings.pInsteadOfB == 1 && count > 1) --count;
  return std::min(OrcEncSetRefFrameCount(settings, count), kMaxDpbFrames);
}

OrcEncParameterSets OrcEncBuildParameterSets(const OrcEncoderSettings& settings) {
  OrcEncParameterSets sets;
  sets.sps = OrcEncSpsInit(settings);
  sets.ppsRecords[0] = OrcEncPpsInit(settings, sets.sps);
  if (settings.secondCabacPps) {
    // ppsCount starts at 1, so the copy lands in slot 1 and the count becomes 2. It needs an id of
    // its own, or it would replace the first record in the decoder.
    OrcPps& second = sets.ppsRecords[sets.ppsCount++] = sets.ppsRecords[0];
    second.pic_parameter_set_id = 1;
    second.entropy_coding_mode_flag = true;

    // Slice jobs always code with the first record.
    if (settings.frameThreads) OrcEncSelectPps(sets, 1);
  }
  return sets;
}

void OrcEncSelectPps(OrcEncParameterSets& sets, int index) {
  if (index >= 0 && index < sets.ppsCount) sets.ppsIndex = index;
}

void OrcEncSetDefaultRefIdx(int count, int list, const OrcSps& sps, OrcPps& pps) {
  int& minus1 = list == 0 ? pps.num_ref_idx_l0_default_active_minus1 : pps.num_ref_idx_l1_default_active_minus1;
  // A count of 4 with 2 reference frames is stored as 1, and a count of 0 as 0. num_ref_frames
  // must be at least 1, as std::clamp is undefined when its bounds cross.
  minus1 = std::clamp(count, 1, sps.num_ref_frames) - 1;
}

OrcSeiBufferingPeriodRecord OrcEncSeiRecordInit(const OrcSps& sps) {
  // A decoder reads the delays with the length given in the SPS, so the record copies it from
  // there instead of using kDelayBits.
  return {.seq_parameter_set_id = sps.seq_parameter_set_id,
          .initial_cpb_removal_delay_length_minus1 = sps.vui.hrd.initial_cpb_removal_delay_length_minus1};
}

void OrcEncSetCpbRemovalDelay(const OrcSps& sps, int64_t delay, int64_t offset, OrcBitWriter& writer) {
  if (delay < 0 || offset < 0) delay = offset = 0;
  OrcSeiBufferingPeriodRecord period = OrcEncSeiRecordInit(sps);
  period.initial_cpb_removal_delay = OrcRcTruncate<uint32_t>(delay);
  period.initial_cpb_removal_delay_offset = OrcRcTruncate<uint32_t>(offset);
  OrcNalWriteSeiBufferingPeriod(period, writer);
}

OrcStatus OrcEncWritePps(const OrcEncParameterSets& sets, OrcBitWriter& writer) {
  return OrcNalWritePps(sets.ActivePps(), sets.sps.profile_idc, writer);
}

}  // namespace orcane
