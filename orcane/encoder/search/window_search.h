// The window search: one pass over the window in the first reference of each list finds the vectors of all nine
// partitions down to 8x8, since four quadrant SADs price a vector for every one of them. Shapes and lists that fall far
// behind are dropped, the rest is refined, and the macroblock types are then put together from the results.
#pragma once

#include "orcane/encoder/search/pattern_search.h"
#include "orcane/encoder/search/search_mb.h"

namespace orcane {

struct OrcMeWindowRules {
  bool isReference = false;  // Other pictures get smaller windows.
  bool only16x16 = false;
  bool pruneHard = false;  // Only shapes that are nearly as good as the best stay.
};

class OrcMeWindowSearch {
 public:
  // The arrays by partition are indexed like OrcMePartSads.
  using Points = std::array<OrcMePoint, 16>;

  // `step` is 1 or 2 samples.
  [[nodiscard]] OrcStatus OrcMeWindowSearchInit(int range, int step);

  // `state` outlives the macroblock.
  void OrcMeWindowSearchMb(const OrcMeSearchRecord& state, const OrcMeWindowRules& rules);

  // In a P slice, tries to split each quadrant further. Later types with quadrants take the splits that won.
  void OrcMeSubMbDecide();

  OrcMeModeMotion OrcMeWindowApplyCandidate(const OrcMeMode& mode) const;

  // The whole-sample pass of one list over `offsets` from `centre`, for the macroblock that the search has started:
  // the SADs of a batch of points first, then their costs against the predictors side by side. Returns the cheapest
  // point of every partition, or with `only16x16` of the 16x16 alone. The search itself runs IntegerPass, which
  // prices each point as it measures it.
  Points OrcMeWindowIntegerPassBatch_SSE2(int list, OrcMv centre, std::span<const OrcMv> offsets, bool only16x16) const;

 private:
  friend struct OrcMeWindowSearchPeer;  // Lets tests run the passes one at a time.

  struct Refined {
    OrcMv centre;
    int step;
    bool operator==(const Refined&) const = default;
  };

  struct List {
    Points best;
    std::array<OrcMv, 16> predictors;
    std::array<bool, 16> competes;  // It is refined, and a macroblock type may use it.
    std::array<Refined, 64> history;
    size_t historyCount;
  };

  struct Quadrant {
    OrcMePoint seed;  // The 8x8 result of list 0 before its sub-sample steps.
    OrcMeShape split;
    Points best;
  };

  int ShapeCount() const { return rules_.only16x16 ? 1 : kMbShapes; }
  const OrcMeSearchWindow& Window() const { return mbWindow_[rules_.isReference]; }

  void TakeRestrictions();
  // Resets the results and predicts every partition; returns the centres of the lists.
  std::array<OrcMeCentre, 2> OrcMeWindowSearchStartMb();
  // The whole-sample pass, the pruning, the refinement and the costs of both lists together.
  void OrcMeWindowSearchPartitions(const std::array<OrcMeCentre, 2>& centres);
  void OrcMeWindowResetMb(int listCount);
  void StartList(int list);
  void OrcMeWindowSetRefine(int list);
  enum class Candidate { kTried, kRejected };
  // Makes the quadrant SADs of a vector with both components fractional dearer, or rejects the vector.
  Candidate OrcMeWindowPenaliseDiagonal(OrcMv mv, OrcMeCosts<4>& quadrants) const;
  void OrcMeWindowUpdateBest(int list, OrcMv mv);
  void IntegerPass(int list, OrcMv centre, std::span<const OrcMv> offsets);
  void OrcMeWindowPruneShapes(int list);
  std::optional<int> FarBehindList(int entry) const;
  void OrcMeWindowPruneLists();
  void OrcMeWindowScaleCosts(int list, float factor);
  void RefineList(int list);
  void RefinePartition(int list, int entry, int step);
  void OrcMeWindowBiCosts();

  void OrcMeSubMbSearch();
  void OrcMeSubMbUpdate(int quadrant, OrcMeShape shape, OrcMv mv, const OrcMePartSads& sads);
  void OrcMeSubMbRefine(int quadrant);

  uint32_t TakePartition(OrcMeShape shape, int index, OrcPredDir direction, OrcPartMotion& motion) const;
  uint32_t OrcMeB8x8Decide(int quadrant, bool allowDirect, OrcMeModeMotion& result) const;
  uint32_t TakePQuadrant(int quadrant, OrcPartMotion& motion) const;

  // Each for other pictures and for references.
  std::array<OrcMeSearchWindow, 2> mbWindow_;
  std::array<OrcMeSearchWindow, 2> subWindow_;
  int step_ = 1;

  const OrcMeSearchRecord* state_ = nullptr;
  OrcMeWindowRules rules_;
  OrcRcQpModRestrictions restrictions_;
  std::array<List, 2> lists_;
  std::array<uint32_t, 16> biCost_;
  std::array<Quadrant, 4> quadrants_;
};

}  // namespace orcane
