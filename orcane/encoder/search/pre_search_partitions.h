// Takes a result of the pre-search further: to quarter samples, and to the partitions down to 8x8 that suit it.
#pragma once

#include "orcane/encoder/search/pre_search.h"

namespace orcane {

OrcPartMotion OrcMePreSearchMotion(const OrcMbSearchResult& result);

struct OrcMeMvBits {
  uint32_t bits = 0;
  uint32_t cost = 0;
};

// Of the vector differences and reference indices of one partition of `motion`, against the predictors that the
// partitions before it give. The macroblock's neighbours must be set.
OrcMeMvBits OrcMePreSearchMvBitsPart(const OrcMeSearchRecord& state, const OrcPartMotion& motion, OrcPartition part);

// The same summed over the partitions.
OrcMeMvBits OrcMePreSearchMvBits(const OrcMeSearchRecord& state, const OrcMbSearchResult& result);

// Replaces partitions by larger ones with the motion of one of them, where that saves more in bits than it adds in SAD.
void OrcMePreSearchMergePartitions(const OrcMeSearchRecord& state, OrcMbSearchResult& result);

// One square of half samples and one of quarter samples for every partition and list.
void OrcMePreSearchRefineParts(const OrcMeSearchRecord& state, OrcMbSearchResult& result);

// Divides a 16x16 result when its halves or quadrants match clearly better at vectors of their own nearby.
void OrcMePreSearchSplit(const OrcMeSearchRecord& state, OrcMbSearchResult& result);

}  // namespace orcane
