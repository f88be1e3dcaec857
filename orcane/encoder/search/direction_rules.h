// The rule by which a B partition's costs in the three directions decide which of them deserve more work.
#pragma once

#include <algorithm>
#include <array>

#include "orcane/common/partition.h"
#include "orcane/encoder/cost.h"

namespace orcane {

struct OrcMeDirectionCosts {
  std::array<uint32_t, 4> cost = {kNoCost, kNoCost, kNoCost, kNoCost};  // By OrcPredDir.

  // A list must cost at most twice as much as the other; both together must save a sixth.
  bool IsPromising(OrcPredDir direction, uint32_t limit) const {
    const uint64_t own = cost[direction];
    if (own >= limit) return false;
    if (direction == kOrcPredBi) return std::min(cost[kOrcPredL0], cost[kOrcPredL1]) >= 12 * own / 10;
    return own <= 2 * uint64_t{cost[direction ^ kOrcPredBi]};
  }
};

}  // namespace orcane
