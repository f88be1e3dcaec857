// The exhaustive search: every partition of every macroblock type is compared at every point of the window, with the
// predictor that it has in that type, and the winner is refined by squares down to quarter samples.
#pragma once

#include "orcane/encoder/search/pattern_search.h"
#include "orcane/encoder/search/sad_maps.h"

namespace orcane {

class OrcMeFullSearch {
 public:
  // `step` is 1 or 2 samples. With `useAnalysis` the look-ahead gives the centres and the one reference to search.
  // Without `windowed` no map is scanned: the refinement alone searches, from the centre.
  [[nodiscard]] OrcStatus Init(int range, int step, bool useAnalysis, bool windowed = true);

  // Makes room for the maps of the slice's references.
  [[nodiscard]] OrcStatus OrcMeFullBuffersCreate(const OrcMeSlice& slice);

  // `state` outlives the macroblock. `smallBlocks`: some type may have partitions below 8x8.
  void StartMb(const OrcMeSearchRecord& state, bool smallBlocks);

  OrcMeModeMotion OrcMeSearchMb(const OrcMeMode& mode);

 private:
  struct CachedResult {
    int row;
    OrcMv predictor;
    OrcMePoint best;
  };

  struct Reference {
    OrcMeFullSlot maps;
    std::array<CachedResult, 20> results;
    size_t resultCount = 0;
  };

  struct Target {
    OrcPartition part;
    int list;
    int ref;
    OrcMv predictor;
  };

  // Empties the maps and the caches of every reference in use.
  void OrcMeFullBuffersReset(const OrcMeSearchRecord& state, bool smallBlocks);

  OrcMePoint OrcMeSearchSlot(const Target& target);
  OrcMePoint OrcMeSearchSlotCached(const Target& target);
  // Stores the partition's motion, where the predictors of those that follow find it, and returns its cost.
  uint32_t OrcMeSearchPartition(OrcPartition part, OrcPredDir direction, OrcPartMotion& motion);
  uint32_t SearchSubType(int quadrant, OrcSubMbTypeInfo type, OrcMeModeMotion& result);
  void ChooseSubType(int quadrant, const OrcMeMode& mode, OrcMeModeMotion& result);

  OrcMeSearchWindow order_;
  int step_ = 1;
  bool useAnalysis_ = false;

  const OrcMeSearchRecord* state_ = nullptr;
  std::array<OrcMeCentre, 2> centres_;
  std::array<std::array<Reference, kMaxRefIdxCount>, 2> references_;
};

}  // namespace orcane
