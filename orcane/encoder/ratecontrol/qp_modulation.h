// The steps by which a picture that costs too much to decode is coded again: first a higher QP, then fewer tools.
#pragma once

#include <cstdint>
#include <optional>

namespace orcane {

inline constexpr uint32_t kOrcRcNoQpModSource = UINT32_MAX;

// What the motion searches must give up.
struct OrcRcQpModRestrictions {
  bool scaleFullPel_ = false;  // Whole-sample costs are scaled before the half-sample step.
  float fullPelFactor_ = 1.0f;
  bool penaliseDiagonal_ = false;  // The distortion of diagonal sub-sample candidates is scaled.
  float diagonalFactor_ = 1.0f;
  bool no8x8_ = false;
  bool fullPelOnly_ = false;
  bool mb16x16Only_ = false;
  bool rejectDiagonal_ = false;
};

struct OrcRcQpModState : OrcRcQpModRestrictions {
  bool active_ = false;  // The restrictions count only while this is set.
  uint8_t mode_ = 0;     // 0..15.
  uint32_t source_ = kOrcRcNoQpModSource;
  double costWeight_ = 0.0;  // Of a candidate's decoding cost in its rate-distortion cost.
  int baseQp_ = 0;           // The QP that the picture was first planned with.
};

// The mode that a picture starts in, and what chose it.
struct OrcRcQpModStart {
  uint8_t mode = 0;
  uint32_t source = kOrcRcNoQpModSource;
};

// Every picture starts unrestricted, whatever its budget and macroblock rate.
constexpr OrcRcQpModStart OrcRcQpModClear() { return {}; }

// Keeps baseQp_.
void OrcRcQpModReset(OrcRcQpModState& state);

inline void OrcRcQpModSetBase(OrcRcQpModState& state, int qp) { state.baseQp_ = qp; }
inline void OrcRcQpModSetSource(OrcRcQpModState& state, uint32_t source) { state.source_ = source; }

// Enters `mode` after an attempt at `qp`, and gives the QP of the next attempt.
int OrcRcQpModulate(OrcRcQpModState& state, uint8_t mode, int qp);

// The mode to try next, or none when the decoding cost is within the limit.
std::optional<uint8_t> OrcRcQpModNextMode(const OrcRcQpModState& state, uint32_t cost, uint32_t limit, bool intra);

}  // namespace orcane
