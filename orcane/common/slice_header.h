// The slice header (H.264 7.3.3), as the decoder parses it and the encoder writes it.

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orcane/common/nal.h"
#include "orcane/common/structure.h"

namespace orcane {

// slice_type modulo 5 (Table 7-6).
enum OrcSliceType : uint8_t { kSliceP = 0, kSliceB = 1, kSliceI = 2, kSliceSp = 3, kSliceSi = 4 };

constexpr OrcSliceType SliceTypeOf(int slice_type) { return static_cast<OrcSliceType>(slice_type % 5); }
constexpr bool IsIntraSliceType(int slice_type) {
  return SliceTypeOf(slice_type) == kSliceI || SliceTypeOf(slice_type) == kSliceSi;
}

// The most active entries that a reference list can have; a frame may use half of them.
inline constexpr int kMaxRefIdxCount = 32;
inline constexpr int kMaxMarkingOperations = 8;

// modification_of_pic_nums_idc (Table 7-7).
enum OrcListModificationIdc : uint8_t {
  kSubtractPicNum = 0,
  kAddPicNum = 1,
  kLongTermPicNum = 2,
  kEndOfModifications = 3,
};

struct OrcListModification {
  OrcListModificationIdc modification_of_pic_nums_idc = kSubtractPicNum;
  int value = 0;  // abs_diff_pic_num_minus1 or long_term_pic_num
};

struct OrcListModifications {
  bool ref_pic_list_modification_flag = false;
  int count = 0;  // without the operation that ends the list
  std::array<OrcListModification, kMaxRefIdxCount> operations{};

  std::span<const OrcListModification> Operations() const { return {operations.data(), static_cast<size_t>(count)}; }
};

// The explicit weights of one reference for Y, Cb and Cr. Where a flag is clear they hold the inferred values.
struct OrcRefWeights {
  bool luma_weight_flag = false;
  bool chroma_weight_flag = false;
  std::array<int16_t, 3> weight{};
  std::array<int16_t, 3> offset{};
};

struct OrcPredWeightSyntax {
  int luma_log2_weight_denom = 0;
  int chroma_log2_weight_denom = 0;
  std::array<std::array<OrcRefWeights, kMaxRefIdxCount>, 2> refs{};  // [list][ref_idx]
};

// memory_management_control_operation (Table 7-9).
enum OrcMmco : uint8_t {
  kMmcoEnd = 0,
  kMmcoUnmarkShortTerm = 1,
  kMmcoUnmarkLongTerm = 2,
  kMmcoShortToLongTerm = 3,
  kMmcoTrimLongTerm = 4,
  kMmcoReset = 5,
  kMmcoCurrentToLongTerm = 6,
};

struct OrcMarkingOperation {
  OrcMmco memory_management_control_operation = kMmcoEnd;
  int difference_of_pic_nums_minus1 = 0;
  int long_term_pic_num = 0;
  int long_term_frame_idx = 0;
  int max_long_term_frame_idx_plus1 = 0;

  bool operator==(const OrcMarkingOperation&) const = default;
};

// dec_ref_pic_marking().
struct OrcRefPicMarking {
  bool no_output_of_prior_pics_flag = false;
  bool long_term_reference_flag = false;
  bool adaptive_ref_pic_marking_mode_flag = false;
  int count = 0;  // without the operation that ends the list
  std::array<OrcMarkingOperation, kMaxMarkingOperations> operations{};

  std::span<const OrcMarkingOperation> Operations() const { return {operations.data(), static_cast<size_t>(count)}; }
};

struct OrcSliceHeader {
  int nal_ref_idc = 0;
  OrcNalType nal_unit_type = kNalUnspecified;
  int first_mb_in_slice = 0;
  int slice_type = 0;  // 0..9
  int pic_parameter_set_id = 0;
  int frame_num = 0;
  bool field_pic_flag = false;
  bool bottom_field_flag = false;
  int idr_pic_id = 0;
  int pic_order_cnt_lsb = 0;
  int32_t delta_pic_order_cnt_bottom = 0;
  std::array<int32_t, 2> delta_pic_order_cnt{};
  int redundant_pic_cnt = 0;
  bool direct_spatial_mv_pred_flag = false;
  bool num_ref_idx_active_override_flag = false;
  std::array<int, 2> num_ref_idx_active_minus1{};  // per list
  std::array<OrcListModifications, 2> modifications{};
  OrcPredWeightSyntax weights;
  OrcRefPicMarking marking;
  int cabac_init_idc = 0;
  int slice_qp_delta = 0;
  int disable_deblocking_filter_idc = 0;
  int slice_alpha_c0_offset_div2 = 0;
  int slice_beta_offset_div2 = 0;

  // Derived by the parser from the parameter sets.
  bool mbaffFrame = false;    // MbaffFrameFlag
  int firstMbAddr = 0;        // first_mb_in_slice, doubled in an MBAFF frame
  int sliceQp = 0;            // SliceQPY, 0..51
  bool weightedPred = false;  // explicit or implicit weights apply

  OrcSliceType Type() const { return SliceTypeOf(slice_type); }
  bool IsIdr() const { return nal_unit_type == kNalIdrSlice; }
  bool IsReference() const { return nal_ref_idc != 0; }
  OrcStructure Structure() const { return field_pic_flag ? FieldOfParity(bottom_field_flag) : kFrame; }

  // 0 for I slices, 1 for P slices, 2 for B slices.
  int ListCount() const { return Type() == kSliceB ? 2 : Type() == kSliceP || Type() == kSliceSp ? 1 : 0; }
  int ActiveRefs(int list) const { return list < ListCount() ? num_ref_idx_active_minus1[list] + 1 : 0; }
};

// Whether two slices of one sequence belong to the same frame or field (7.4.1.2.4).
inline bool IsSamePicture(const OrcSliceHeader& a, const OrcSliceHeader& b) {
  return a.frame_num == b.frame_num && a.Structure() == b.Structure() && a.IsReference() == b.IsReference() &&
         a.IsIdr() == b.IsIdr() && a.idr_pic_id == b.idr_pic_id && a.pic_order_cnt_lsb == b.pic_order_cnt_lsb &&
         a.delta_pic_order_cnt_bottom == b.delta_pic_order_cnt_bottom && a.delta_pic_order_cnt == b.delta_pic_order_cnt;
}

}  // namespace orcane
