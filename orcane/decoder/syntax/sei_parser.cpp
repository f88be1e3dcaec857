/*
 * Walks the messages of an SEI unit and keeps the contents of four kinds in OrcSeiState. The main
 * reader reads a message's type and size, a copy parses the payload, and the main reader then
 * skips the stated size, so a bad payload does not hide the messages after it. Buffering periods
 * and picture timing are laid out by an SPS of the store: the former sets activeSpsId and the
 * latter reads it, so stream order matters.
 */
#include "orcane/decoder/syntax/sei_parser.h"

#include <algorithm>

#include "orcane/decoder/syntax/syntax_reader.h"

namespace orcane {
namespace {

constexpr int kSeiBufferingPeriod = 0;
constexpr int kSeiPicTiming = 1;
constexpr int kSeiRecoveryPoint = 6;

// NumClockTS by pic_struct (Table D-1).
constexpr std::array<int, 16> kClockTimestampCount = {1, 1, 1, 2, 2, 3, 3, 2, 3};

void OrcParseSeiBufferingPeriod(OrcSyntaxReader& in, OrcParamSetStore& store, OrcSeiBufferingPeriod& period) {
  const OrcSps* sps = store.OrcParseFindSps(in.Ue(kMaxSpsCount - 1));
  // An id out of range reads as 0 and could find SPS 0, so the status is asked too before anything
  // is activated.
  if (!in.Require(sps != nullptr) || in.Status() != OrcOk) return;
  store.activeSpsId = period.seq_parameter_set_id = sps->seq_parameter_set_id;

  const OrcHrd& hrd = sps->vui.hrd;
  const int hrdCount = sps->vui.nal_hrd_parameters_present_flag + sps->vui.vcl_hrd_parameters_present_flag;
  for (int kind = 0; kind < hrdCount; ++kind) {
    for (int i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
      period.initial_cpb_removal_delay[i] = in.U32(hrd.initial_cpb_removal_delay_length_minus1 + 1);
      period.initial_cpb_removal_delay_offset[i] = in.U32(hrd.initial_cpb_removal_delay_length_minus1 + 1);
    }
  }
}

void ParseClockTimestamp(OrcSyntaxReader& in, int timeOffsetLength, OrcSeiClockTimestamp& stamp) {
  stamp.ct_type = in.U(2);
  stamp.nuit_field_based_flag = in.Flag();
  stamp.counting_type = in.U(5);
  stamp.full_timestamp_flag = in.Flag();
  stamp.discontinuity_flag = in.Flag();
  stamp.cnt_dropped_flag = in.Flag();
  stamp.n_frames = in.U(8);

  const bool full = stamp.full_timestamp_flag;
  // A full timestamp has all three values and no flags. Otherwise a flag is coded only when the
  // one before it was set, so hours cannot come without minutes. Values not coded stay as they
  // were.
  stamp.seconds_flag = !full && in.Flag();
  if (full || stamp.seconds_flag) stamp.seconds_value = in.U(6);
  stamp.minutes_flag = stamp.seconds_flag && in.Flag();
  if (full || stamp.minutes_flag) stamp.minutes_value = in.U(6);
  stamp.hours_flag = stamp.minutes_flag && in.Flag();
  if (full || stamp.hours_flag) stamp.hours_value = in.U(5);
  if (timeOffsetLength > 0) stamp.time_offset = in.U32(timeOffsetLength);
}

void OrcParseSeiPicTiming(OrcSyntaxReader& in, const OrcParamSetStore& store, OrcSeiPicTiming& timing) {
  // Until an SPS has been activated, the one with id 0 is assumed.
  const OrcSps* sps = store.OrcParseFindSps(store.activeSpsId.value_or(0));
  if (!in.Require(sps != nullptr)) return;
  const OrcVui& vui = sps->vui;
  if (vui.HasHrd()) {
    timing.cpb_removal_delay = in.U32(vui.hrd.cpb_removal_delay_length_minus1 + 1);
    timing.dpb_output_delay = in.U32(vui.hrd.dpb_output_delay_length_minus1 + 1);
  }
  if (!vui.pic_struct_present_flag) return;
  timing.pic_struct = in.U(4);
  timing.clock_timestamp_flag = {};
  // The 4 bits of pic_struct cannot leave the table of 16. A value of 5 gives 3, the size of
  // clock_timestamp_flag; 9 to 15 give 0 and read nothing.
  for (int i = 0; i < kClockTimestampCount[timing.pic_struct]; ++i) {
    timing.clock_timestamp_flag[i] = in.Flag();
    if (timing.clock_timestamp_flag[i]) ParseClockTimestamp(in, vui.hrd.time_offset_length, timing.timestamp);
  }
}

void OrcParseSeiUserData(std::span<const uint8_t> payload, OrcSeiState& state) {
  state.noiseTag = {};
  if (payload.size() <= state.uuid.size()) return;
  std::copy_n(payload.begin(), state.uuid.size(), state.uuid.begin());
  if (state.uuid == kDitherNoiseUuid) state.noiseTag = {true, payload[state.uuid.size()]};
}

void OrcParseSeiRecoveryPoint(OrcSyntaxReader& in, OrcSeiRecoveryPoint& point) {
  point.recovery_frame_cnt = in.Ue32();
  point.exact_match_flag = in.Flag();
  point.broken_link_flag = in.Flag();
  point.changing_slice_group_idc = in.U(2);
}

// `bits` is a copy, so that the next message is found by the payload's size whatever this one reads.
OrcStatus ParsePayload(OrcBitReader bits, uint32_t type, uint32_t size, OrcParamSetStore& store, OrcSeiState& state) {
  const uint32_t end = bits.Position() + 8 * size;
  OrcSyntaxReader in(bits);
  switch (type) {
    case kSeiBufferingPeriod:
      OrcParseSeiBufferingPeriod(in, store, state.bufferingPeriod);
      break;
    case kSeiPicTiming:
      OrcParseSeiPicTiming(in, store, state.picTiming);
      break;
    case kSeiUserDataUnregistered:
      OrcParseSeiUserData(bits.RemainingBytes().first(size), state);
      break;
    case kSeiRecoveryPoint:
      OrcParseSeiRecoveryPoint(in, state.recoveryPoint);
      // Fewer than 8 bits may be left over. The shortest message takes 5 bits, so a size of 1
      // passes (5 + 8 > 8) and a size of 2 fails (13 > 16 is false).
      in.Require(bits.Position() + 8 > end);
      break;
  }
  in.Require(bits.Position() <= end);
  return in.Status();
}

// payloadType or payloadSize.
uint32_t ReadRunOfBytes(OrcBitReader& bits) {
  uint32_t sum = 0;
  // A byte of 0xff means that another follows, and the last one is added too: ff ff 05 gives 515.
  for (uint32_t byte = 0xff; byte == 0xff && !bits.Overrun(); sum += byte) byte = bits.ReadBits(8);
  return sum;
}

}  // namespace

OrcStatus OrcParseSei(std::span<const uint8_t> unit, OrcParamSetStore& store, OrcSeiState& state) {
  OrcBitReader bits;
  ORC_TRY(bits.OrcBitsReaderInit(unit));
  if (NalForbiddenBitOf(unit[0]) || NalTypeOf(unit[0]) != kNalSei) return OrcErrBadData;
  bits.Skip(8);

  OrcStatus status = OrcOk;
  do {
    const uint32_t type = ReadRunOfBytes(bits);
    const uint32_t size = ReadRunOfBytes(bits);
    // Without a usable size the next message cannot be found, so this ends the unit, unlike a bad
    // payload.
    if (bits.Overrun() || size > bits.RemainingBytes().size()) return OrcErrBadData;
    if (ParsePayload(bits, type, size, store, state) != OrcOk) status = OrcErrBadData;
    bits.Skip(8 * size);
  } while (bits.OrcBitsMoreRbspData());
  return status;
}

}  // namespace orcane
