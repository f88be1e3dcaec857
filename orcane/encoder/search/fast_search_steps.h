// The steps that the fast search's drivers are made of.
#pragma once

#include "orcane/encoder/search/fast_search.h"

namespace orcane {

// One partition of one shape in one reference.
struct OrcMeFastTarget {
  OrcMeShape shape;
  int part;
  int list;
  int ref;
};

// Derives the target's predictor from the neighbours and the partitions before it.
void OrcMeFastUpdatePredictor(OrcMeFastSearch& fs, const OrcMeFastTarget& target);

// A search that has no result yet, with the target's predictor as it stands in the results.
OrcMePartSearch OrcMeFastPartSetup(const OrcMeFastSearch& fs, const OrcMeFastTarget& target, bool useWeighted);

// Lambda times the length of te(v) (H.264 9.1).
inline uint32_t OrcMeFastRefCost(const OrcMeFastSearch& fs, int list, int ref) {
  const int count = fs.refCount[list];
  return fs.rules.lambda * (count <= 2 ? count - 1 : OrcMdUeBits(ref));
}

// The vectors to start from: the predictor, then what is known of the motion nearby.
OrcMeCandidates OrcMeFastPredictors(const OrcMeFastSearch& fs, const OrcMeFastTarget& target);

// Writes the macroblock's OrcMbFastMotion from the 16x16 results in reference 0.
void OrcMeFastStoreMbMotion(const OrcMeFastSearch& fs);

// Tries the lists' results together: every pair of references, or only that of `bestRef`.
void OrcMeFastBiPredSearch(OrcMeFastSearch& fs, OrcMeShape shape, int part, bool onlyBest);

// Chooses the partition's direction, adds its cost to the shape's, and makes it a neighbour of those that follow.
void OrcMeFastDecidePart(OrcMeFastSearch& fs, OrcMeShape shape, int part);

}  // namespace orcane
