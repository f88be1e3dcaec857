// What the search for the QP of a whole run of frames remembers from pass to pass (planning/qp_search.h).
#pragma once

#include <cmath>
#include <cstdint>

namespace orcane {

inline constexpr int8_t kOrcRcNoQp = 99;
inline constexpr int kOrcRcNoTarget = -1;

// A pass: what it was asked to use, and what came of it.
struct OrcRcQpPoint {
  int qp = kOrcRcNoQp;
  int target = kOrcRcNoTarget;
  double avgQp = kOrcRcNoQp;
  double error = 8192.0;  // In percent; positive for too many bits.

  bool IsSet() const { return avgQp != kOrcRcNoQp; }
  bool MissesLike(const OrcRcQpPoint& other) const { return (error < 0) == (other.error < 0); }
  bool IsNearerThan(const OrcRcQpPoint& other) const { return std::abs(error) < std::abs(other.error); }
};

struct OrcRcQpState {
  uint32_t numPasses_ = 0;  // The plans made so far.

  // The choice for the coming pass. kOrcRcNoQp: the search has run out of QPs.
  int passQp_ = kOrcRcNoQp;
  int measureTarget_ = kOrcRcNoTarget;

  // The QPs that the passes so far have not ruled out.
  int qpLow_ = 0;
  int qpHigh_ = 51;

  OrcRcQpPoint passA_, passB_;  // The two that enclose the goal, or else the last two with B the newer.
  int qpNext_ = kOrcRcNoQp;     // The better one's QP, when the last pass was worse than both.

  // The last estimate from scratch, before the bounds were applied to it.
  int searchQp_ = kOrcRcNoQp;
  int searchTarget_ = kOrcRcNoTarget;
};

}  // namespace orcane
