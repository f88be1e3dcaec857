// What the pre-analysis measured of the pictures around the one being planned, and the single complexity that the
// look-ahead controller makes of it.
#pragma once

#include <cstdint>

#include "orcane/os/memory.h"

namespace orcane {

// Mean sums of absolute differences per macroblock.
struct OrcRcLaMeasures {
  uint32_t frameAvgMbSAD = 0;  // From the motion-compensated prediction, capped where intra coding would win.
  uint32_t spatialSAD = 0;     // From the means of the 4x4 blocks.
  uint32_t temporalSAD = 0;    // From the motion-compensated prediction.
};

struct OrcRcLaRing {
  // Indexed by displayOdrIdx modulo the ring's length. The last two are empty without SAD rings.
  OrcBuffer<double> frameComplexityAry_;
  OrcBuffer<double> intraComplexityAry_;
  OrcBuffer<double> interComplexityAry_;
  uint32_t maxStoredIdx_ = 0;
  bool currentOnly_ = false;  // There is no window: each picture is blended with the last result instead.

  // The last result.
  int64_t lastBlurredIdx_ = -1;
  double currBlurredFrameComplexity_ = 0;
  bool currFrameIsRCSceneChange_ = false;
  bool complexityDropped_ = false;
};

[[nodiscard]] OrcStatus OrcRcLaRingInit(OrcRcLaRing& ring, bool currentOnly, uint32_t length, bool withSadRings);

// Once for each picture, in display order.
void OrcRcLaStoreComplexity(OrcRcLaRing& ring, const OrcRcLaMeasures& measures, uint32_t displayOdrIdx);

// A picture that is asked for again, or that is not yet stored, gets the last result.
double OrcRcLaBlurredComplexity(OrcRcLaRing& ring, uint32_t displayOdrIdx, bool isIntra, bool isIorP);

}  // namespace orcane
