#include "tests/codecs/h264/built_streams.h"

namespace kestrix::test {

using namespace orcane;

namespace {

OrcMarkingOperation UnmarkShortTerm(int difference) {
  return {.memory_management_control_operation = kMmcoUnmarkShortTerm, .difference_of_pic_nums_minus1 = difference - 1};
}
OrcMarkingOperation UnmarkLongTerm(int picNum) {
  return {.memory_management_control_operation = kMmcoUnmarkLongTerm, .long_term_pic_num = picNum};
}
OrcMarkingOperation ToLongTerm(int difference, int index) { return {kMmcoShortToLongTerm, difference - 1, 0, index}; }
OrcMarkingOperation AllowLongTerm(int count) { return {kMmcoTrimLongTerm, 0, 0, 0, count}; }
OrcMarkingOperation CurrentToLongTerm(int index) { return {kMmcoCurrentToLongTerm, 0, 0, index}; }

// One sample, with a slice for each header.
void Add(BuiltStream& stream, std::initializer_list<OrcSliceHeader> headers) {
  std::vector<Bytes>& units = stream.samples.emplace_back();
  for (OrcSliceHeader header : headers) {
    stream.builder.AddWeights(header);
    units.push_back(stream.builder.Slice(header));
  }
}

OrcSliceHeader Marking(OrcSliceHeader header, std::initializer_list<OrcMarkingOperation> operations) {
  AddMarking(header, operations);
  return header;
}

OrcSliceHeader Modified(OrcSliceHeader header, int list, std::initializer_list<OrcListModification> operations) {
  AddModifications(header, list, operations);
  return header;
}

OrcSliceHeader Disposable(OrcSliceHeader header) {
  header.nal_ref_idc = 0;
  return header;
}

// A macroblock of a first field. Its list 0 holds the fields of the frame before, its own parity first; list 1 has them
// the other way round.
struct Colocated {
  int list;
  int refIdx;  // Negative: intra.
  OrcMv mv;
  bool still;  // colZeroFlag

  bool RefersToOwnParity() const { return refIdx == list; }
};

// The second field's list 0 is: its own parity of the frame before, the first field, the other parity of the frame
// before. List 1 begins with the first field, since it would otherwise be the same (H.264 8.2.4.2.4).
// `distance` is from the co-located macroblock's reference to the first field: 1 or 2.
InterMb TemporalMotion(const Colocated& colocated, int distance) {
  const int scale = 256 * (distance + 1) / distance;
  const OrcMv mvL0((scale * colocated.mv.x + 128) >> 8, (scale * colocated.mv.y + 128) >> 8);
  return {{colocated.RefersToOwnParity() ? 2 : 0, 0}, {mvL0, mvL0 - colocated.mv}};
}

}  // namespace

BuiltStream LongTermFields(bool fieldsMarkThemselves) {
  BuiltStream stream{"long_term_fields", {4, 3}};
  stream.builder.sps.frame_mbs_only_flag = false;
  stream.builder.sps.num_ref_frames = 4;
  stream.builder.pps.weighted_bipred_idc = 2;

  Add(stream, {H264Builder::Idr(kTopField), Header(kSliceI, 0, 0, kBottomField, 1)});
  // Frames 0 and 1 become the long-term frames of those numbers.
  OrcSliceHeader top = Marking(Header(kSliceP, 1, 2, kTopField, 2), {AllowLongTerm(2)});
  OrcSliceHeader bottom = Header(kSliceP, 1, 2, kBottomField, 1);
  OrcSliceHeader next = Marking(Header(kSliceI, 2, 4, kTopField, 1), {ToLongTerm(4, 0), ToLongTerm(5, 0)});
  if (fieldsMarkThemselves) {
    for (OrcSliceHeader* field : {&top, &bottom}) AddMarking(*field, {CurrentToLongTerm(1)});
  } else {
    AddMarking(next, {ToLongTerm(2, 1), ToLongTerm(3, 1)});
  }
  Add(stream, {top, bottom});
  Add(stream, {next, Header(kSliceP, 2, 4, kBottomField, 5)});
  Add(stream, {Modified(Header(kSliceP, 3, 6, kTopField, 6), 0, {{kLongTermPicNum, 2}, {kLongTermPicNum, 1}}),
               Modified(Header(kSliceP, 3, 6, kBottomField, 7), 0, {{kLongTermPicNum, 3}, {kSubtractPicNum, 2}})});
  Add(stream, {Disposable(Header(kSliceB, 4, 8, kTopField, 8)),
               Disposable(Modified(Header(kSliceB, 4, 8, kBottomField, 8), 1, {{kLongTermPicNum, 0}}))});
  Add(stream, {Disposable(Header(kSliceB, 4, 10, kFrame, 4))});
  // Long-term frame 0 goes, and the first field of this frame goes while the second is decoded into the same planes.
  Add(stream, {Marking(Header(kSliceP, 4, 12, kTopField, 8), {UnmarkLongTerm(0), UnmarkLongTerm(1)}),
               Marking(Header(kSliceP, 4, 12, kBottomField, 7), {UnmarkShortTerm(1)})});
  Add(stream, {Header(kSliceP, 5, 14, kTopField, 7), Header(kSliceP, 5, 14, kBottomField, 6)});
  return stream;
}

// Each row is a case, and in the second field a slice: the direct macroblock, and to its left its only neighbour.
BuiltStream ColocatedFirstField(bool direct) {
  const Colocated rows[] = {{0, 0, {0, 0}, true},   {0, 0, {1, -1}, true},  {0, 0, {2, 0}, false},
                            {0, 1, {0, 1}, false},  {0, 0, {-5, 7}, false}, {1, 0, {-1, 0}, true},
                            {1, 1, {6, -3}, false}, {0, -1, {0, 0}, false}};
  const InterMb neighbour = {{0, 0}, {{5, -6}, {-7, 4}}};
  BuiltStream stream{"colocated_first_field", {2, std::size(rows)}};
  H264Builder& builder = stream.builder;
  builder.sps.frame_mbs_only_flag = false;
  builder.sps.num_ref_frames = 2;

  Add(stream, {H264Builder::Idr(kTopField), Header(kSliceI, 0, 0, kBottomField, 1)});
  for (int frame = 1; frame <= 4; ++frame) {
    const bool spatial = frame % 2 != 0;
    const bool bottomFirst = frame > 2;
    const auto slice = [&](OrcSliceType type, bool second, int firstMb) {
      OrcSliceHeader header = Header(type, frame, 0, FieldOfParity(bottomFirst != second), second ? 3 : 2);
      header.first_mb_in_slice = firstMb;
      header.pic_order_cnt_lsb = 2 * frame + second;
      header.direct_spatial_mv_pred_flag = spatial;
      return header;
    };
    std::vector<Bytes>& units = stream.samples.emplace_back();
    std::vector<Bytes> secondField;
    for (int address = 0; const Colocated& colocated : rows) {
      InterMb first;
      first.refIdx[colocated.list] = colocated.refIdx;
      first.mvd[colocated.list] = colocated.mv;
      const bool intra = colocated.refIdx < 0;
      units.push_back(builder.Slice(slice(kSliceI, false, address), intra ? 2 : 1));
      if (!intra) units.push_back(builder.SliceOf(slice(kSliceB, false, address + 1), {first}));

      InterMb derived = colocated.still ? InterMb{{0, 0}} : neighbour;
      if (!spatial) derived = TemporalMotion(colocated, colocated.RefersToOwnParity() ? 2 : 1);
      for (int list = 0; list < 2; ++list) derived.mvd[list] = derived.mvd[list] - neighbour.mvd[list];
      const std::optional<InterMb> coded = direct ? std::nullopt : std::optional(derived);
      secondField.push_back(builder.SliceOf(slice(kSliceB, true, address), {neighbour, coded}));
      address += 2;
    }
    units.insert(units.end(), secondField.begin(), secondField.end());
  }
  return stream;
}

BuiltStream MbaffExplicitWeights() {
  BuiltStream stream{"mbaff_explicit_weights", {4, 3}};
  stream.builder.sps.frame_mbs_only_flag = false;
  stream.builder.sps.mb_adaptive_frame_field_flag = true;
  stream.builder.sps.num_ref_frames = 12;
  stream.builder.pps.weighted_pred_flag = true;
  stream.builder.pps.weighted_bipred_idc = 1;

  // From the ninth reference on, the indices of field macroblocks pass 15.
  Add(stream, {H264Builder::Idr()});
  for (int frame = 1; frame < 14; ++frame) {
    Add(stream, {Header(frame % 3 ? kSliceP : kSliceB, frame, 2 * frame, kFrame, std::min(frame, 12))});
  }
  return stream;
}

BuiltStream SeveralSlices() {
  BuiltStream stream{"several_slices", {5, 4}};
  stream.builder.sps.profile_idc = kProfileBaseline;
  for (int frame = 0; frame < 4; ++frame) {
    OrcSliceHeader header = frame == 0 ? H264Builder::Idr() : Header(kSliceP, frame, 2 * frame, kFrame, 1);
    std::vector<Bytes>& units = stream.samples.emplace_back();
    for (const int size : {3, 7, 1, 9}) {
      header.disable_deblocking_filter_idc = size == 9 ? 2 : 0;
      units.push_back(stream.builder.Slice(header, size));
      header.first_mb_in_slice += size;
    }
  }
  return stream;
}

BuiltStream Monochrome() {
  BuiltStream stream{"monochrome", {4, 3}};
  stream.builder.sps.profile_idc = kProfileHigh;
  stream.builder.sps.chroma_format_idc = 0;
  stream.builder.sps.num_ref_frames = 2;
  stream.builder.pps.weighted_pred_flag = true;
  stream.builder.pps.weighted_bipred_idc = 1;

  Add(stream, {H264Builder::Idr()});
  Add(stream, {Header(kSliceP, 1, 2, kFrame, 1)});
  Add(stream, {Header(kSliceB, 2, 4, kFrame, 2)});
  return stream;
}

BuiltStream CroppedFields() {
  BuiltStream stream{"cropped_fields", {5, 2}};
  OrcSps& sps = stream.builder.sps;
  sps.frame_mbs_only_flag = false;
  sps.num_ref_frames = 2;
  sps.frame_cropping_flag = true;
  sps.frame_crop_left_offset = 3;
  sps.frame_crop_right_offset = 1;
  sps.frame_crop_top_offset = 1;
  sps.frame_crop_bottom_offset = 2;

  Add(stream, {H264Builder::Idr(kTopField), Header(kSliceP, 0, 1, kBottomField, 1)});
  Add(stream, {Header(kSliceP, 1, 4, kFrame, 2)});
  Add(stream, {Header(kSliceP, 2, 9, kBottomField, 2), Header(kSliceP, 2, 8, kTopField, 3)});
  return stream;
}

// Implicit weights in MBAFF frames make the pictures depend on the order count of every field.
BuiltStream OrderCountRestarts() {
  BuiltStream stream{"order_count_restarts", {4, 2}};
  stream.builder.sps.frame_mbs_only_flag = false;
  stream.builder.sps.mb_adaptive_frame_field_flag = true;
  stream.builder.sps.num_ref_frames = 3;
  stream.builder.pps.bottom_field_pic_order_in_frame_present_flag = true;
  stream.builder.pps.weighted_bipred_idc = 2;
  const auto bottomFirst = [](OrcSliceHeader header) {
    ++header.pic_order_cnt_lsb;
    header.delta_pic_order_cnt_bottom = -1;
    return header;
  };

  Add(stream, {bottomFirst(H264Builder::Idr())});
  Add(stream, {bottomFirst(Header(kSliceP, 1, 8, kFrame, 1))});
  Add(stream, {bottomFirst(Header(kSliceB, 2, 10, kFrame, 2))});
  Add(stream, {bottomFirst(Marking(Header(kSliceP, 3, 14, kFrame, 3), {{kMmcoReset}}))});
  Add(stream, {bottomFirst(Header(kSliceP, 1, 2, kFrame, 1))});
  Add(stream, {bottomFirst(Header(kSliceP, 2, 4, kFrame, 2))});
  return stream;
}

// The frames of the gaps take places in the lists, which each slice must modify to reach the real ones.
BuiltStream FrameNumGaps() {
  BuiltStream stream{"frame_num_gaps", {4, 3}};
  stream.builder.sps.num_ref_frames = 4;
  stream.builder.sps.gaps_in_frame_num_value_allowed_flag = true;

  Add(stream, {H264Builder::Idr()});
  Add(stream, {Modified(Header(kSliceP, 3, 2, kFrame, 1), 0, {{kSubtractPicNum, 2}})});
  Add(stream, {Header(kSliceI, 14, 4, kFrame, 1)});
  Add(stream, {Header(kSliceP, 15, 6, kFrame, 1)});
  Add(stream, {Modified(Header(kSliceP, 2, 8, kFrame, 2), 0, {{kSubtractPicNum, 3}, {kAddPicNum, 0}})});
  return stream;
}

// Level 186 at QP 37 gives 186 x 176 = 32736 for every block's DC (8.5.10); (32736 + 32) >> 6 = 512 lifts the
// prediction of 128 to 255.
BuiltStream LumaDcAtTheLimit() {
  BuiltStream stream{"luma_dc_at_the_limit", {1, 1}};
  stream.builder.sps.profile_idc = kProfileBaseline;
  OrcSliceHeader header = H264Builder::Idr();
  header.slice_qp_delta = 37 - 26 - stream.builder.pps.pic_init_qp_minus26;
  RbspWriter out = stream.builder.SliceHeader(header);
  out.Ue(3).Ue(0).Se(0);  // I_16x16_2_0_0 (DC prediction, no AC, no chroma), DC chroma prediction, mb_qp_delta
  // Intra16x16DCLevel (9.2): coeff_token of one level and no trailing one for nC 0, then level_prefix 15 with a
  // 12-bit level_suffix for levelCode 2 x 186 - 2 less the 2 of a first level that is no trailing one, and
  // total_zeros 0.
  out.U(6, 0b000101).U(16, 1).U(12, 2 * 186 - 2 - 2 - 30).U(1, 1);
  stream.samples.push_back({out.Finish()});
  return stream;
}

// The second picture has two slices, which do not see each other's macroblocks.
BuiltStream CabacPcm() {
  BuiltStream stream{"cabac_pcm", {5, 4}};
  stream.builder.pps.entropy_coding_mode_flag = true;
  Add(stream, {H264Builder::Idr()});
  OrcSliceHeader second = Header(kSliceI, 1, 2, kFrame, 1);
  std::vector<Bytes>& units = stream.samples.emplace_back();
  units.push_back(stream.builder.Slice(second, 7));
  second.first_mb_in_slice = 7;
  units.push_back(stream.builder.Slice(second));
  return stream;
}

BuiltStream MbaffCabacPcm() {
  BuiltStream stream{"mbaff_cabac_pcm", {4, 2}};
  stream.builder.sps.frame_mbs_only_flag = false;
  stream.builder.sps.mb_adaptive_frame_field_flag = true;
  stream.builder.pps.entropy_coding_mode_flag = true;
  Add(stream, {H264Builder::Idr()});
  Add(stream, {Header(kSliceI, 1, 2, kFrame, 1)});
  return stream;
}

}  // namespace kestrix::test
