// The pre-search: motion for every macroblock of a picture, found once before it is coded. Each list starts from the
// best of a few candidates and walks a shrinking square on whole samples; cost ratios then choose among the lists.
#pragma once

#include "orcane/encoder/preanalysis/search_map.h"
#include "orcane/encoder/search/search_mb.h"
#include "orcane/os/job_runner.h"

namespace orcane {

struct OrcMePreSearchParams {
  int rangePel = 16;
  uint32_t lambda = 0;                        // The weight of a vector bit, 16.16.
  const OrcMbSearchMap* colocated = nullptr;  // The map of the first reference in list 1.
};

// Fills `map` in two halves at once, and makes it valid. Does nothing when list 0 of `references` is empty.
void OrcMePreSearchFrame(OrcJobRunner& runner, const OrcMePreSearchParams& params, const OrcMeKernels& kernels,
                         const OrcMeSlice& references, const OrcPicturePlanes& picture, OrcMbSearchMap& map);

// The steps for one macroblock. Of `state` they read the slice's references, the kernels, the macroblock and lambda.

// Per list, a vector to start from and its SAD.
struct OrcMePreSearchSeed {
  OrcMv mv{};
  int32_t sad = kOrcNoSearchCost;
};
using OrcMePreSearchSeeds = std::array<OrcMePreSearchSeed, 2>;

// The results of `map` from address `first` on serve as neighbours.
OrcMePreSearchSeeds OrcMePreSearchCandidates(const OrcMeSearchRecord& state, const OrcMePreSearchParams& params,
                                             const OrcMbSearchMap& map, int first);

// One 16x16 partition in the first references.
OrcMbSearchResult OrcMePreSearchDecide(const OrcMeSearchRecord& state, const OrcMePreSearchParams& params,
                                       const OrcMePreSearchSeeds& starts);

inline OrcPartition OrcMePlaceOf(const OrcMbSearchPartition& partition) {
  const auto blocks = [](int samples) { return static_cast<uint8_t>(samples / 4); };
  return {blocks(partition.x), blocks(partition.y), blocks(OrcMbShapeTable[partition.shape].width),
          blocks(OrcMbShapeTable[partition.shape].height)};
}

inline OrcMePartMotion OrcMeMotionOf(const OrcMbSearchPartition& partition) {
  return OrcMeMotionOf(partition.refIdx, partition.mv);
}

inline void OrcMeSetMotion(OrcMbSearchPartition& partition, const OrcMePartMotion& motion) {
  for (int list = 0; list < 2; ++list)
    partition.refIdx[list] = motion.Uses(list) ? motion.refIdx[list] : kOrcListNotSearched;
  partition.mv = motion.mv;
}

inline OrcMePartMotion OrcMeOneList(int list, int ref, OrcMv mv) {
  OrcMePartMotion motion;
  motion.Set(list, ref, mv);
  return motion;
}

// A cost must beat another by a fifth to count as clearly lower.
constexpr int32_t OrcMeWithMargin(int32_t cost) { return 12 * cost / 10; }

// Sets the cost of each partition to its SAD, and the result's to their sum.
void OrcMePreSearchResultSad(const OrcMeSearchRecord& state, OrcMbSearchResult& result);

}  // namespace orcane
