// The fast search of one partition in one reference: the best of a few start candidates, a hexagon and a square on
// full samples, then diamonds on half and quarter samples.
//
// A cost is a distortion plus lambda times the bits of the vector's difference from its predictor. Only a strictly
// lower cost replaces the best, so of equal points the one tried first stays.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "orcane/encoder/cost.h"
#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/search/mv_cost.h"
#include "orcane/encoder/search/mv_limits.h"

namespace orcane {

// Steers the search away from vectors that are expensive to decode. Factors are in 1024ths.
struct OrcMeModulation {
  bool active = false;
  bool scaleFullPel = false;
  bool penaliseDiagonal = false;
  bool rejectDiagonal = false;
  bool no8x8 = false;
  uint32_t fullPelFactorQ = 0;
  uint32_t diagonalFactorQ = 0;
  uint32_t fullPelInverseQ = 0;
  uint32_t diagonalInverseQ = 0;

  // The cost as the search compares it.
  uint32_t Apply(uint32_t cost, OrcMv mv) const { return Rejects(mv) ? kNoCost : Scale(cost, mv); }
  uint32_t Scale(uint32_t cost, OrcMv mv) const { return Times(cost, mv, fullPelFactorQ, diagonalFactorQ); }
  // A best cost back to one that can be compared with those of other partitions.
  uint32_t OrcMeFastNormaliseBest(uint32_t cost, OrcMv mv) const {
    return Times(cost, mv, fullPelInverseQ, diagonalInverseQ);
  }

 private:
  bool Rejects(OrcMv mv) const { return penaliseDiagonal && rejectDiagonal && IsDiagonal(mv); }
  uint32_t Times(uint32_t cost, OrcMv mv, uint32_t fullPel, uint32_t diagonal) const {
    if (scaleFullPel && IsFullPel(mv)) return (cost * fullPel) >> 10;
    if (penaliseDiagonal && IsDiagonal(mv)) return (cost * diagonal) >> 10;
    return cost;
  }
};

// What holds for all searches of one macroblock.
struct OrcMePatternRules {
  uint32_t lambda = 0;
  int hexIters = 0;
  int hpelIters = 0;
  int qpelIters = 0;
  OrcMvRange window;  // Start candidates are clamped into it.
  OrcMvRange reach;   // No point outside it wins; it lies kPatternRadius inside the reference planes.
  OrcMeModulation modulation;
  std::optional<OrcMvRange> region;  // Where the sub-sample steps must start, in a picture cut into bands.
  bool fullPelOnly = false;          // On a band's border: they start from the hexagon's result.
};

// How far, in samples, a pattern reads around its centre.
inline constexpr int kPatternRadius = 3;

// The lengths of se(v) for every difference between a pattern point and a predictor.
inline constexpr int kMaxSearchedMvd = 2 * kMaxMvComponent + 4 * kPatternRadius;
inline constexpr auto OrcMeMvCostTable = MakeMvdBitsTable<kMaxSearchedMvd>();

// The cost of vectors against one predictor: two table reads and a product.
class OrcMeVectorCost {
 public:
  OrcMeVectorCost(uint32_t lambda, OrcMv predictor)
      : bitsX_(&OrcMeMvCostTable[kMaxSearchedMvd - predictor.x]),
        bitsY_(&OrcMeMvCostTable[kMaxSearchedMvd - predictor.y]),
        lambda_(lambda) {}

  // The same for offsets from `centre`.
  OrcMeVectorCost Around(OrcMv centre) const {
    OrcMeVectorCost shifted = *this;
    shifted.bitsX_ += centre.x;
    shifted.bitsY_ += centre.y;
    return shifted;
  }

  uint32_t operator()(OrcMv mv) const { return lambda_ * (bitsX_[mv.x] + bitsY_[mv.y]); }

 private:
  const uint8_t* bitsX_;
  const uint8_t* bitsY_;
  uint32_t lambda_;
};

struct OrcMePoint {
  OrcMv mv{};
  uint32_t cost = kNoCost;
};

// The kernels of one partition shape that a search calls, bound once for every shape when the slice is set up.
struct OrcMeShapeCostKernels {
  uint32_t (*sad)(const uint8_t* source, Block<const uint8_t> block);
  OrcMeQpelKernel* sadQpel;
  OrcMeQpelKernel* satdQpel;
  OrcMeSubpelKernel* subpelSad;
  OrcMeSad3Kernel* sad3;
  OrcMePatternKernel<6>* sad6;
  OrcMePatternKernel<8>* sad8;
};

inline OrcMeShapeCostKernels OrcMeBindShapeKernels(const OrcMeKernels& kernels, OrcMeShape shape) {
  return {.sad = kernels.shape[shape].sad,
          .sadQpel = kernels.OrcMeKernelsSadQpel[shape],
          .satdQpel = kernels.OrcMeKernelsSatdQpel[shape],
          .subpelSad = kernels.OrcMeKernelsSubpelSad[shape],
          .sad3 = kernels.OrcMeKernelsSad3[shape],
          .sad6 = kernels.OrcMeKernelsSad6[shape],
          .sad8 = kernels.OrcMeKernelsSad8[shape]};
}

// The state of one search.
struct OrcMePartSearch {
  const OrcMePatternRules& rules;
  OrcMeShapeCostKernels kernels;
  OrcMeKernelCtx kctx;
  OrcMeVectorCost vectorCost;
  OrcMePoint best;
  OrcMePoint stage;  // The best start candidate, which need not be a full-sample vector.
};

// Start candidates, clamped into a window. A repeat cannot win, so it is enough to drop nearly all of them, which a
// small hash table does without a branch.
class OrcMeCandidates {
 public:
  explicit OrcMeCandidates(const OrcMvRange& window) : window_(window) { seen_.fill({INT16_MIN, INT16_MIN}); }

  void Add(OrcMv mv) {
    mv = window_.Clamp(mv);
    OrcMv& seen = seen_[mv.Packed() * 0x9E3779B1u >> 27];
    vectors_[count_] = mv;
    count_ += mv != std::exchange(seen, mv);
  }
  std::span<const OrcMv> Vectors() const { return {vectors_.data(), count_}; }

 private:
  OrcMvRange window_;
  size_t count_ = 0;
  std::array<OrcMv, 12> vectors_;
  std::array<OrcMv, 32> seen_;
};

// Tries the candidates, and leaves in `best` the full-sample vector nearest to the winner, or the zero vector, whose
// SAD is `zeroSad`.
// The caller measures the first, whose SAD is `firstSad`.
void OrcMeFastEvalPredictors(OrcMePartSearch& search, std::span<const OrcMv> candidates, uint32_t zeroSad,
                             uint32_t firstSad);

// Walks the hexagon from `best` and ends with one square.
void OrcMeHexagonSearch(OrcMePartSearch& search);

// The half-sample diamond. From its end on, `best.cost` is in SATD.
void OrcMeSubpelRefine(OrcMePartSearch& search);

// The quarter-sample diamond; true when it was still improving at its last step.
bool OrcMeQpelRefine(OrcMePartSearch& search);

}  // namespace orcane
