// Picture order count (H.264 8.2.1).

#pragma once

#include <cstdint>

#include "orcane/common/parameter_sets.h"
#include "orcane/common/slice_header.h"
#include "orcane/os/status.h"

namespace orcane {

// What one picture passes on to the next. It is all zero at an IDR picture.
// Counts are computed modulo 2^32, which is exact for a conforming stream and harmless for any other.
struct OrcPocState {
  uint32_t prevPocMsb = 0;
  uint32_t prevPocLsb = 0;
  uint32_t prevFrameNumOffset = 0;
  int prevFrameNum = 0;
};

// TopFieldOrderCnt and BottomFieldOrderCnt. A field has its own count in both.
struct OrcFieldCounts {
  int32_t top = 0;
  int32_t bottom = 0;

  int32_t Poc() const { return top < bottom ? top : bottom; }
};

// Derives the counts of the picture that `header` belongs to and advances the state. An IDR picture fails when its
// frame_num is not 0, and under types 1 and 2 also when its count is not.
[[nodiscard]] OrcStatus OrcPocCompute(const OrcSps& sps, const OrcSliceHeader& header, OrcPocState& state,
                                      OrcFieldCounts& counts);

// Advances the state of types 1 and 2 past a frame that fills a gap in frame_num, and returns its counts.
OrcFieldCounts OrcPocSkipFrame(const OrcSps& sps, int frameNum, OrcPocState& state);

// After memory_management_control_operation 5: makes the picture's count 0 and the state that of a picture with the
// counts returned and a frame_num of 0.
OrcFieldCounts OrcPocRebase(OrcFieldCounts counts, OrcPocState& state);

}  // namespace orcane
