// What a pass suggests for the next one: another QP for all frames, a repair of the buffer's underflows, or the end.
#pragma once

#include <optional>

#include "orcane/encoder/lookahead.h"

namespace orcane {

// From here on the search does not hope for a smaller stream.
inline constexpr int kOrcEncPlanHighQp = 45;

// How far a pass is from its goal, in percent of its size.
struct OrcEncPassMiss {
  double deviation = 0;  // Positive for too many bits.

  // What the whole run should give up for the sake of the buffer. Without it, underflows are repaired where they are.
  std::optional<double> underflowDepth;
};

inline bool OrcEncPlanWithin5(double deviation) { return deviation > -5 && deviation < 5; }

// The percentage by which the logged pass, less `extraBits`, exceeds the settings' bit rate.
double OrcEncPlanRateDeviation(const OrcRcModel& log, const OrcEncoderSettings& settings, uint64_t extraBits = 0);

// Chooses the QP and the target of the first planned pass from the measuring one.
void OrcEncPlanStartQp(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings);

// One step of the search for QP and target. kRecode, or kFinished when it has arrived or cannot.
OrcPassState OrcEncPlanUpdateQp(OrcEncLookahead& lookahead, const OrcEncPassMiss& miss);

// Raises the QPs inside the underflows and marks their groups. kRepair, or kFinished when that is not worth a pass.
OrcPassState OrcEncPlanRepairUnderflows(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings);

// Whether the underflows that were found, or their absence, turn the search into a repair, or end it (false).
// It may drop a depth that the deviation covers.
bool OrcEncPlanWeighUnderflows(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings, OrcEncPassMiss& miss);

}  // namespace orcane
