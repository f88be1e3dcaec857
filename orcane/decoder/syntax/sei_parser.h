// Supplemental enhancement information (H.264 7.3.2.3 and Annex D).

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orcane/common/dither_tag.h"
#include "orcane/decoder/syntax/param_set_store.h"

namespace orcane {

struct OrcSeiBufferingPeriod {
  int seq_parameter_set_id = 0;
  // Those of the VCL HRD where a stream has both kinds.
  std::array<uint32_t, kMaxCpbCount> initial_cpb_removal_delay{};
  std::array<uint32_t, kMaxCpbCount> initial_cpb_removal_delay_offset{};
};

struct OrcSeiClockTimestamp {
  int ct_type = 0;
  bool nuit_field_based_flag = false;
  int counting_type = 0;
  bool full_timestamp_flag = false;
  bool discontinuity_flag = false;
  bool cnt_dropped_flag = false;
  int n_frames = 0;
  bool seconds_flag = false;
  bool minutes_flag = false;
  bool hours_flag = false;
  int seconds_value = 0;
  int minutes_value = 0;
  int hours_value = 0;
  uint32_t time_offset = 0;
};

struct OrcSeiPicTiming {
  uint32_t cpb_removal_delay = 0;
  uint32_t dpb_output_delay = 0;
  int pic_struct = 0;
  std::array<bool, 3> clock_timestamp_flag{};
  OrcSeiClockTimestamp timestamp;  // the last one coded
};

struct OrcSeiRecoveryPoint {
  uint32_t recovery_frame_cnt = 0;
  bool exact_match_flag = false;
  bool broken_link_flag = false;
  int changing_slice_group_idc = 0;
};

// The last message of each kind that the decoder understands.
struct OrcSeiState {
  OrcSeiBufferingPeriod bufferingPeriod;
  OrcSeiPicTiming picTiming;
  OrcSeiRecoveryPoint recoveryPoint;
  OrcUuid uuid{};
  OrcDitherNoiseTag noiseTag;
};

// Reads every message that it can interpret, and returns OrcErrBadData when there was another.
// A buffering period activates an SPS of the store. The unit is unescaped and followed by the bit reader's padding.
OrcStatus OrcParseSei(std::span<const uint8_t> unit, OrcParamSetStore& store, OrcSeiState& state);

}  // namespace orcane
