/*
 * Builds a slice header in memory from the stream's settings, the active parameter sets and the
 * picture job. References are set before weights, and the deblocking choice comes last. That
 * choice has a single source, which the two picture-level queries at the end also use, so they
 * judge by the same modes that the headers signal.
 */
#include "orcane/encoder/slice_setup.h"

#include <algorithm>
#include <cstdlib>

#include "orcane/encoder/mb_qp.h"

namespace orcane {
namespace {

constexpr int kLog2WeightDenom = 5;
constexpr int kUnitWeight = 1 << kLog2WeightDenom;

OrcDeblockMode SliceDeblockMode(const OrcEncStream& stream, const OrcEncoderPicture& picture, int firstMb) {
  const OrcEncoderSettings& settings = stream.settings;
  // Compares the picture's QP and not the slice's, so the outcome is the same for all slices of a
  // picture. With a threshold of 20, QP 19 turns the filter off and QP 20 keeps it.
  const bool tooFine = settings.deblockMode > OrcDeblockMode::kOff && settings.deblockQpThreshold > picture.qp;
  const OrcDeblockMode mode = tooFine ? OrcDeblockMode::kOff : settings.deblockMode;

  // No sub-picture may be filtered with the one above it.
  if (!stream.stacked || !stream.stacked->IsInFirstRow(firstMb)) return mode;
  return mode == OrcDeblockMode::kOnWithOffsets ? OrcDeblockMode::kInsideSlicesWithOffsets
                                                : OrcDeblockMode::kInsideSlices;
}

void SetDeblocking(OrcDeblockMode mode, const OrcEncoderSettings& settings, OrcSliceHeader& header) {
  // Indexed by the mode. In H.264 terms 0 filters all edges, 1 none, and 2 all but those between
  // slices. The last two entries repeat 0 and 2 for the modes that also send offsets.
  static constexpr int kDisableIdc[] = {0, 1, 2, 0, 2};
  header.disable_deblocking_filter_idc = kDisableIdc[static_cast<int>(mode)];
  if (mode < OrcDeblockMode::kOnWithOffsets) return;
  header.slice_alpha_c0_offset_div2 = settings.deblockAlphaOffset;
  header.slice_beta_offset_div2 = settings.deblockBetaOffset;
}

void SetReferences(const OrcEncPictureJob& job, const OrcPps& pps, OrcSliceHeader& header) {
  const int defaults[] = {pps.num_ref_idx_l0_default_active_minus1, pps.num_ref_idx_l1_default_active_minus1};
  for (int list = 0; list < header.ListCount(); ++list) {
    // Coded as count minus one, so each list in use must hold at least one picture.
    header.num_ref_idx_active_minus1[list] = job.lists.count[list] - 1;
    // The flag covers both lists: if one count differs from the default in the picture parameter
    // set, both are sent. With a default of 0, three references give 2 and set it.
    header.num_ref_idx_active_override_flag |= header.num_ref_idx_active_minus1[list] != defaults[list];
  }
  header.modifications[0] = job.list0Modifications;
  header.marking = job.marking;
}

// The ratio of two pictures' mean levels, where that differs from 1 by more than a sixteenth.
int16_t EstimateWeight(uint32_t level, uint32_t referenceLevel, int maxWeight) {
  // A level of zero gives no usable ratio, and as the reference it would divide by zero.
  if (level == 0 || referenceLevel == 0) return kUnitWeight;
  // In units of 1/32: levels 60 and 100 give 1920 / 100 = 19. Results from 30 to 34 are within a
  // sixteenth of 32 and become 32. Levels 120 and 20 give 192, which is cut to 127 in a P slice
  // and to 64 in a B slice.
  const int weight = static_cast<int>((level << kLog2WeightDenom) / referenceLevel);
  return static_cast<int16_t>(std::abs(weight - kUnitWeight) > kUnitWeight / 16 ? std::min(weight, maxWeight)
                                                                                : kUnitWeight);
}

void SetWeights(const OrcEncStream& stream, const OrcEncPictureJob& job, OrcSliceHeader& header) {
  const OrcEncoderSettings& settings = stream.settings;
  const OrcPps& pps = stream.sets.ActivePps();
  const bool bipredicted = header.Type() == kSliceB;
  const bool signalled = bipredicted ? pps.weighted_bipred_idc != 0 : pps.weighted_pred_flag;
  // With searchWeights the estimates are worked out even if the parameter set allows no weights,
  // since the motion search can use them without their being sent.
  if (!signalled && !settings.searchWeights) return;

  // The two weights of a bi-predicted block may add up to 128 (H.264 8.4.2.3).
  const int maxWeight = bipredicted ? 64 : 127;
  const OrcPreMbStats& levels = job.picture->preMbStats;
  header.weights.luma_log2_weight_denom = header.weights.chroma_log2_weight_denom = kLog2WeightDenom;
  for (int list = 0; list < header.ListCount(); ++list) {
    for (int refIdx = 0; refIdx < job.lists.count[list]; ++refIdx) {
      const OrcPreMbStats& refLevels = job.lists.Picture(list, refIdx)->preMbStats;
      OrcRefWeights& ref = header.weights.refs[list][refIdx];
      // Chroma starts at the neutral weight and keeps it unless chroma weights are wanted and the
      // picture has chroma.
      ref.weight = {EstimateWeight(levels.avgLuma_, refLevels.avgLuma_, maxWeight), kUnitWeight, kUnitWeight};
      if (settings.chromaWeights && !settings.monochrome) {
        ref.weight[1] = EstimateWeight(levels.avgCbX16_, refLevels.avgCbX16_, maxWeight);
        ref.weight[2] = EstimateWeight(levels.avgCrX16_, refLevels.avgCrX16_, maxWeight);
      }
      // With searchWeights the luma weight stays in the header unflagged, as an estimate only.
      // Without it, the early return has already ensured that weights can be signalled, so
      // `signalled` needs no test here.
      ref.luma_weight_flag = !settings.searchWeights && ref.weight[0] != kUnitWeight;
      // The syntax has one flag for both chroma planes, so a weight on either sends both.
      ref.chroma_weight_flag = signalled && (ref.weight[1] != kUnitWeight || ref.weight[2] != kUnitWeight);
      // A single flagged reference turns weighting on for the slice; with none, WriteHeader
      // restores the estimates after writing.
      header.weightedPred |= ref.luma_weight_flag || ref.chroma_weight_flag;
    }
  }
}

}  // namespace

OrcSliceHeader OrcEncSliceHeaderFill(const OrcEncStream& stream, const OrcEncPictureJob& job, int firstMb) {
  const OrcEncoderSettings& settings = stream.settings;
  const OrcPps& pps = stream.sets.ActivePps();
  const OrcEncoderPicture& picture = *job.picture;

  OrcSliceHeader header;
  header.nal_ref_idc = picture.isReference ? 1 : 0;
  header.nal_unit_type = picture.auxiliary ? kNalAuxiliarySlice : picture.isIdr ? kNalIdrSlice : kNalSlice;
  header.first_mb_in_slice = header.firstMbAddr = firstMb;
  header.slice_type = picture.sliceType;
  header.pic_parameter_set_id = pps.pic_parameter_set_id;
  header.frame_num = picture.frameNum;
  header.field_pic_flag = picture.contents != kFrame;
  header.bottom_field_flag = picture.contents == kBottomField;
  if (picture.isIdr) header.idr_pic_id = picture.displayOdrIdx & 3;
  // The maximum is a power of two, so the mask keeps the low bits: with 16, a count of 20 becomes
  // 4 and -2 becomes 14.
  header.pic_order_cnt_lsb = picture.poc & (stream.sets.sps.MaxPicOrderCntLsb() - 1);
  header.direct_spatial_mv_pred_flag = header.Type() == kSliceB && OrcEncUsesSpatialDirect(settings, picture);
  SetReferences(job, pps, header);
  SetWeights(stream, job, header);
  // Starts the slice at the QP proposed for its first macroblock, so that this one need not begin
  // with a jump from the picture's QP.
  header.sliceQp = settings.mbQpModulation ? OrcEncMbQpClamped(picture, firstMb, picture.qp) : picture.qp;
  // The syntax counts from 26 plus the parameter set's offset: QP 30 with an offset of 0 is sent
  // as 4.
  header.slice_qp_delta = header.sliceQp - 26 - pps.pic_init_qp_minus26;
  SetDeblocking(SliceDeblockMode(stream, picture, firstMb), settings, header);
  return header;
}

bool OrcEncAnyDeblockedSlice(const OrcEncStream& stream, const OrcEncoderPicture& picture) {
  // Slices can differ in mode, because those in the first row of a sub-picture are treated
  // separately, so one slice cannot answer for the picture.
  return std::any_of(stream.slices.begin(), stream.slices.end(), [&](const OrcMbRange& slice) {
    return SliceDeblockMode(stream, picture, slice.first) != OrcDeblockMode::kOff;
  });
}

bool OrcEncDeblocksPicture(const OrcEncStream& stream, const OrcEncoderPicture& picture) {
  // No other picture is predicted from a non-reference one, so leaving out the filter changes only
  // the encoder's own copy. The slice headers do not depend on this setting.
  if (stream.settings.skipNonRefDeblock && !picture.isReference) return false;
  return OrcEncAnyDeblockedSlice(stream, picture);
}

}  // namespace orcane
