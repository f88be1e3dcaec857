// The motion search of the fast path: for one macroblock, the best motion of each partition shape down to 8x8.
//
// After OrcMeFastSearchSetup the shapes are searched in the order 16x16, 8x8, 16x8, 8x16, since each starts from the
// results of those before it. The caller may stop after any, and then refines and takes the one it likes best.
#pragma once

#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/search/pattern_search.h"
#include "orcane/encoder/search/search_slice.h"
#include "orcane/encoder/settings.h"

namespace orcane {

inline constexpr int kMaxFastRefs = 5;

// The cost of a shape or a direction that was not tried.
inline constexpr uint32_t kNotTried = INT32_MAX;

struct OrcMeFastResult : OrcMePoint {
  OrcMv predictor{};
};

// What is known of one partition of one shape.
struct OrcMeFastPart {
  std::array<std::array<OrcMeFastResult, kMaxFastRefs>, 2> results;  // [list][reference]
  std::array<int, 2> bestRef{};
  std::array<int, 2> biRef{};
  uint32_t biCost = kNotTried;
  OrcPredDir direction = kOrcPredL0;

  OrcMeFastResult& Best(int list) { return results[list][bestRef[list]]; }
  const OrcMeFastResult& Best(int list) const { return results[list][bestRef[list]]; }
  bool Uses(int list) const { return OrcUsesList(direction, list); }
};

// The direct motion of one 8x8 block of a B macroblock, which competes with the motion searched for it.
struct OrcMeFastDirect {
  OrcMePartMotion motion;
  uint32_t cost = kNoCost;  // kNoCost: the block cannot be direct.
};

// The source divided by a reference's weight: against it the reference can be searched as it is.
struct OrcMeWeightedSource {
  bool used = false;
  std::array<uint8_t, 256> inverse;
  alignas(16) uint8_t luma[16 * kMbPixelsPitch];
};

struct OrcMeFastSearch {
  // Per slice.
  const OrcEncoderSettings* settings = nullptr;
  const OrcMeSlice* slice = nullptr;
  const OrcMeKernels* kernels = nullptr;
  std::array<OrcMeShapeCostKernels, kMeShapes> shapeKernels{};  // Bound from `kernels`, by shape.
  std::array<int, 2> refCount{};
  bool weighted = false;   // Every search allows for the weights.
  bool implicitB = false;  // A second search allows for them, in the hope of a better bi-prediction.

  // Per macroblock.
  const OrcMeMb* mb = nullptr;
  OrcMePatternRules rules;
  std::array<OrcMeFastDirect, 4> direct;  // Set by the caller in B slices.

  // Results.
  OrcPartMotion motion;  // The partitions decided so far, of the shape in hand.
  std::array<std::array<OrcMeFastPart, 4>, kMbShapes> parts;
  std::array<uint32_t, kMbShapes> shapeCost{};  // kNotTried until the shape is searched.
  // Per shape and list, the first partition whose quarter-sample diamond was cut short; kNoCut for none.
  static constexpr uint8_t kNoCut = 0xFF;
  std::array<std::array<uint8_t, 2>, kMbShapes> firstCut{};
  // Per list, the SADs at the zero vector in the reference whose 16x16 shape was searched last.
  std::array<OrcMePartSads, 2> zeroSad{};
  // The caller's 16x16 luma, rows kMbPixelsPitch apart, into which OrcMeFastSearchP16x16 predicts its predictor as it
  // prices it; null for none. `skipPredValid[0]` says whether it did.
  uint8_t* skipPred = nullptr;
  std::array<bool, 2> skipPredValid{};

  std::array<std::array<OrcMeWeightedSource, kMaxFastRefs>, 2> weightedSources;

  uint32_t VectorCost(const OrcMeFastResult& result) const {
    return OrcMeVectorCost(rules.lambda, result.predictor)(result.mv);
  }
};

// Set-up. The arguments outlive the slice or the macroblock.

void OrcMeFastSliceSetup(OrcMeFastSearch& fs, const OrcEncoderSettings& settings, const OrcMeSlice& slice,
                         const OrcMeKernels& kernels);
void OrcMeFastSearchSetup(OrcMeFastSearch& fs, const OrcMeMb& mb, uint32_t lambda, uint8_t* skipPred = nullptr);

// The searches leave the macroblock's cost in `shapeCost`.

// P 16x16 in reference 0, down to half samples: enough to judge a skip by.
void OrcMeFastSearchP16x16(OrcMeFastSearch& fs);
// Continues that search with quarter samples and the other references.
void OrcMeFastSearchP16x16Refs(OrcMeFastSearch& fs);
void OrcMeFastSearchShape(OrcMeFastSearch& fs, OrcMeShape shape);

// After OrcMeFastSearchP16x16: the match is good enough for a skip to be worth testing.
bool OrcMeFastIsLowDistortion(const OrcMeFastSearch& fs);
// After the P 8x8 search: it is so far behind `bestCost` that halves, which save two vectors, cannot catch up.
bool OrcMeFastStop8x8(const OrcMeFastSearch& fs, uint32_t bestCost);

// Takes the diamonds of the chosen shape further where they were cut short, and costs it again.
void OrcMeFastRefineChosen(OrcMeFastSearch& fs, OrcMeShape shape);
// Writes out the shape's motion, and returns a bit for each quadrant that is direct.
unsigned OrcMeFastCommitMode(const OrcMeFastSearch& fs, OrcMeShape shape, OrcPartMotion& motion);

}  // namespace orcane
