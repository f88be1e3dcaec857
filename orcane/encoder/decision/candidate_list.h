// The macroblock types that the settings allow, and the order in which the rate-distortion path tries them.
#pragma once

#include <array>
#include <span>

#include "orcane/encoder/bitstream/coded_mb.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

struct OrcMdIntraTools {
  bool only16x16 = false;  // At most one of the three is set.
  bool only8x8 = false;
  bool only4x4 = false;
};

// Of P slices or of B slices.
struct OrcMdInterTools {
  bool skip = false;
  bool direct = false;
  bool halves = false;  // 16x8 and 8x16.
  bool quadrants = false;
  bool subPartitions = false;  // Below 8x8.
  bool intra = false;          // Intra macroblocks may compete.
};

// The settings' switches with their contradictions settled.
struct OrcMdTools {
  OrcMdIntraTools intra;
  OrcMdInterTools p;
  OrcMdInterTools b;
  bool scaleSkip = false;  // The skip trial scales its distortion, or on the fast path its quantiser.
};

// OrcErrParam for switches that leave some macroblock without a candidate.
[[nodiscard]] OrcStatus OrcMdSettleTools(const OrcEncoderSettings& settings, OrcMdTools& tools);

struct OrcMbModeDesc {
  OrcMbClass mbClass = OrcMbClass::kIntra;
  uint8_t type = 0;  // mb_type within the class; of Intra_16x16, the one without coefficients.
  bool transform8x8 = false;
};

inline constexpr int kNoCandidate = 99999;

struct OrcMdCandidateList {
  std::array<OrcMbModeDesc, 48> modes;
  int count = 0;

  // Places in the list, or kNoCandidate.
  int skip = kNoCandidate;
  int direct = kNoCandidate;
  int firstRegular = kNoCandidate;  // From here on the motion is searched.
  int quadrants = kNoCandidate;     // The last P_8x8 or B_8x8 that may split its quadrants further.
  int only8x8 = kNoCandidate;       // The one that does not, tried ahead of it.

  std::span<const OrcMbModeDesc> Modes() const { return {modes.data(), static_cast<size_t>(count)}; }
};

struct OrcMdCandidateLists {
  OrcMdCandidateList intra;
  OrcMdCandidateList p;
  OrcMdCandidateList b;
};

// A type that is tried with both transforms has two entries in a row, that of the 4x4 transform first.
OrcMdCandidateLists OrcMdBuildCandidateLists(const OrcEncoderSettings& settings, const OrcMdTools& tools);

}  // namespace orcane
