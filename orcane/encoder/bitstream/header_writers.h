// The writers of parameter sets, the buffering-period SEI and slice headers (H.264 7.3.2, 7.3.3, D.1, E.1).
//
// Each begins with the NAL header byte, and none adds a start code or emulation prevention. They write the subset of
// the syntax that the encoder uses and answer the rest with OrcErrFormat, leaving an incomplete unit behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orcane/common/parameter_sets.h"
#include "orcane/common/slice_header.h"
#include "orcane/encoder/bitstream/bit_writer.h"
#include "orcane/os/status.h"

namespace orcane {

// Room for any unit or slice header written here, the bit writer's margin included.
inline constexpr size_t kOrcMaxHeaderBytes = 4096;

// Whether a profile's parameter sets can signal a chroma format, scaling lists and the 8x8 transform.
constexpr bool OrcProfileHasHighSyntax(int profile_idc) {
  return profile_idc == kProfileHigh || profile_idc == 110 || profile_idc == 122 || profile_idc == 144;
}

// Whole units, with their trailing bits. Every scaling list that is present is written in full.
// OrcErrParam: a number does not fit its fixed-length field, as a sample aspect ratio above 65535.
[[nodiscard]] OrcStatus OrcNalWriteSps(const OrcSps& sps, OrcBitWriter& writer);
void OrcNalWriteSpsExt(const OrcSps& sps, OrcBitWriter& writer);
[[nodiscard]] OrcStatus OrcNalWritePps(const OrcPps& pps, int profile_idc, OrcBitWriter& writer);

// buffering_period() for one NAL schedule.
struct OrcSeiBufferingPeriodRecord {
  int seq_parameter_set_id = 0;
  int initial_cpb_removal_delay_length_minus1 = 0;
  uint32_t initial_cpb_removal_delay = 0;
  uint32_t initial_cpb_removal_delay_offset = 0;
};

// A whole unit, whose payload it measures itself. The two delays are limited to what their length can hold.
void OrcNalWriteSeiBufferingPeriod(const OrcSeiBufferingPeriodRecord& record, OrcBitWriter& writer);

// The slice data follows in the same writer. nal_ref_idc and nal_unit_type come from the record; an auxiliary slice
// takes the IDR form when `primaryIsIdr`. Stores into the record what a decoder infers: the default active reference
// counts without an override, and the weights of references whose flags are clear. cabac_init_idc is always 0.
[[nodiscard]] OrcStatus OrcNalWriteSliceHeader(OrcSliceHeader& header, const OrcSps& sps, const OrcPps& pps,
                                               OrcBitWriter& writer, bool primaryIsIdr = false);

}  // namespace orcane
