// One cheap whole-sample vector per macroblock and list: a few candidates, the square refinement, and a choice among
// list 0, list 1 and both. The pre-analysis judges pictures by it, and the normal path starts its searches from it.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/encoder/preanalysis/analysed_picture.h"
#include "orcane/os/cpu.h"
#include "orcane/os/job_runner.h"

namespace orcane {

struct OrcMeLookaheadPass {
  const OrcAnalysedPicture* picture = nullptr;
  std::array<const OrcPicturePlanes*, 2> ref{};  // With their borders filled. Null: the list is not searched.
  const OrcMbAnalysisMap* colocated = nullptr;   // The map of the list-1 reference, if both lists are searched.
  int rangePel = 16;
  uint32_t lambda = 0;  // The weight of a vector bit, 16.16.
  OrcSimd simd = OrcSimd::kPortable;
};

// Fills the summaries of `map`, in two halves at once, and then its means. Does nothing without a reference.
void OrcMeLookaheadFrame(OrcJobRunner& runner, const OrcMeLookaheadPass& pass, OrcMbAnalysisMap& map);

// The macroblocks first..last - 1. Only these serve as neighbours.
void OrcMeLookaheadRows(const OrcMeLookaheadPass& pass, int first, int last, OrcMbAnalysisMap& map);

// The same with the neighbours two macroblocks away and no temporal candidate. Unless `fullGrid` is set, only the
// macroblocks of even rows and columns are searched.
void OrcMeLookaheadRowsGrid(const OrcMeLookaheadPass& pass, int first, int last, bool fullGrid, OrcMbAnalysisMap& map);

// Sets every zeroSad of the map; to 4096 without a reference.
void OrcMeZeroSadFrame(const OrcPicturePlanes* ref, const OrcPicturePlanes& picture, OrcMbAnalysisMap& map,
                       OrcSimd simd);

}  // namespace orcane
