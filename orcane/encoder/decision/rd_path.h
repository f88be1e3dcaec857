// The normal macroblock decision: the promising candidates are coded on trial, and the one with the lowest sum of
// squared error and weighted bits wins.
#pragma once

#include "orcane/encoder/decision/mb_encoder.h"
#include "orcane/encoder/search/mode_search.h"

namespace orcane {

// What a thread keeps for it.
struct OrcMdRdState {
  OrcMdCandidateLists lists;
  OrcMeModeSearch search;

  // Per macroblock.
  int qp = 0;
  double lambda = 0;
  std::array<OrcMeModeMotion, std::tuple_size_v<decltype(OrcMdCandidateList::modes)>> searched;  // By candidate.
  OrcMbCandidate skip;
  OrcMbCandidate direct;
  bool hasSkipMotion = false;  // In `skip`.
  // Of each pair one holds the best so far while the other is tried.
  std::array<OrcMbCandidate, 2> inter;
  std::array<OrcMbCandidate, 2> intra;
};

// These three follow the context's own set-up for the thread, the slice and the macroblock.
[[nodiscard]] OrcStatus OrcMdRdThreadInit(OrcMbEncContext& ctx);
[[nodiscard]] OrcStatus OrcMdRdSliceInit(OrcMbEncContext& ctx);
const OrcMbSyntax& OrcMdEncodeMbRd(OrcMbEncContext& ctx, int qp);

}  // namespace orcane
