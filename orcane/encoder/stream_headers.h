// The parameter sets of a stream, as its settings call for them.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/parameter_sets.h"
#include "orcane/encoder/bitstream/bit_writer.h"
#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

struct OrcEncParameterSets {
  OrcSps sps;
  std::array<OrcPps, 2> ppsRecords;  // The second, where there is one, differs from the first by selecting CABAC.
  int ppsCount = 1;
  int ppsIndex = 0;  // The one that the slices name.

  const OrcPps& ActivePps() const { return ppsRecords[ppsIndex]; }
};

// num_ref_frames: enough for the structure of B pictures and for the references to search.
int OrcEncRefFrameCount(const OrcEncoderSettings& settings);

// For settings that have passed OrcEncSettleSettings.
OrcEncParameterSets OrcEncBuildParameterSets(const OrcEncoderSettings& settings);

// Does nothing for an index beyond the records.
void OrcEncSelectPps(OrcEncParameterSets& sets, int index);

// Sets the default number of active references of a list, as far as the sequence has reference frames.
void OrcEncSetDefaultRefIdx(int count, int list, const OrcSps& sps, OrcPps& pps);

// The buffering period of the sequence's first schedule, both of its delays still 0.
OrcSeiBufferingPeriodRecord OrcEncSeiRecordInit(const OrcSps& sps);

// Writes the buffering-period SEI NAL unit with the initial removal delay of the first schedule and its offset, in
// 90 kHz ticks; both are 0 when either is negative.
void OrcEncSetCpbRemovalDelay(const OrcSps& sps, int64_t delay, int64_t offset, OrcBitWriter& writer);

// The picture parameter set that the slices name, with the sequence's profile.
[[nodiscard]] OrcStatus OrcEncWritePps(const OrcEncParameterSets& sets, OrcBitWriter& writer);

}  // namespace orcane
