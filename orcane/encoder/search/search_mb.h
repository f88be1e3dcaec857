// What the two searches of the normal path share: the macroblock as they see it, the measures that they take of it, and
// the form in which they are asked for the motion of a macroblock type.
#pragma once

#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/preanalysis/analysis_map.h"
#include "orcane/encoder/search/mv_cost.h"
#include "orcane/encoder/search/search_slice.h"
#include "orcane/encoder/search/search_window.h"

namespace orcane {

struct OrcMeSearchRecord {
  // Per slice.
  const OrcMeSlice* slice = nullptr;
  const OrcMeKernels* kernels = nullptr;
  OrcMbAnalysisMap* analysis = nullptr;                      // With the look-ahead motion of the picture.
  std::array<const OrcPicturePlanes*, 2> firstReferences{};  // Of each list.
  int endMb = 0;
  int mvLimit = 0;  // Quarter samples.

  // Per macroblock.
  const OrcMeMb* mb = nullptr;
  uint32_t lambda = 0;                    // The weight of a vector bit, 16.16.
  const OrcPartMotion* direct = nullptr;  // Null where no block can be direct.
  OrcMvRange allowed;                     // No vector outside it wins. It holds the zero vector.
  bool fullSampleOnly = false;

  const OrcRefPlanes& Planes(int list, int ref) const { return *slice->references[list][ref].mc.planes; }

  // `refCode` is an entry of OrcMeRefBitsTable.
  uint32_t VectorCost(OrcMv mv, OrcMv predictor, int refCode = 0) const {
    return OrcMeMvdCost(lambda, mv.x - predictor.x, mv.y - predictor.y, refCode);
  }

  // Whether a whole-sample step of the coarse modes around `mv` keeps clear of the limit.
  bool HasRoomForStep(OrcMv mv) const { return AreWithin(mv, {}, mvLimit - 1 - kWholeSampleStep); }
};

void OrcMeSearchMbSetup(OrcMeSearchRecord& state, const OrcMeMb& mb, double lambda, const OrcPartMotion* direct);

struct OrcMeCentre {
  OrcMv mv{};         // At a whole sample, and allowed.
  int ref = 0;        // The reference that the look-ahead found it in.
  size_t points = 0;  // How many of the window's are worth a visit.
};

// Per list: the predictor, or with `useAnalysis` the look-ahead's vector, which is searched anew where it looks wrong.
std::array<OrcMeCentre, 2> OrcMeSearchCentres(const OrcMeSearchRecord& state, const OrcMeSearchWindow& window,
                                              bool useAnalysis);

// From the form in which the analysis maps keep motion.
inline OrcMePartMotion OrcMeMotionOf(const std::array<uint8_t, 2>& refIdx, const std::array<OrcMv, 2>& mv) {
  OrcMePartMotion motion;
  for (int list = 0; list < 2; ++list)
    if (OrcMeLookaheadRefUsed(refIdx[list])) motion.Set(list, refIdx[list], mv[list]);
  return motion;
}

// A macroblock type to find motion for.
struct OrcMeMode {
  OrcMbTypeInfo type;
  // Of the types with quadrants.
  bool subPartitions = false;
  bool direct = false;
  bool bi = false;
};

struct OrcMeModeMotion {
  OrcPartMotion motion;
  unsigned directQuadrants = 0;
  uint32_t cost = kNoCost;                              // kNoCost: the search has ruled the type out.
  std::array<uint32_t, 2> partCosts{kNoCost, kNoCost};  // Of a type without quadrants.
};

// A quadrant is divided as a macroblock is, so the four shapes of a macroblock also name the splits of a quadrant.

inline constexpr std::array<OrcSplit, kMbShapes> kShapeSplit = {kOrcSplitNone, kOrcSplitTopBottom, kOrcSplitLeftRight,
                                                                kOrcSplitFour};
inline constexpr std::array<OrcMeShape, 4> kSplitShape = {kShape16x16, kShape8x16, kShape16x8, kShape8x8};

constexpr OrcMeShape OrcMeShapeOfLayout(OrcLayout layout) {
  return OrcHasQuadrants(layout) ? kShape8x8 : kSplitShape[layout - kOrcLayout16x16];
}

inline OrcPartition OrcMeSubPartition(int quadrant, OrcMeShape shape, int index) {
  const OrcPartition corner = OrcQuadrant(quadrant);
  const OrcPartition part = OrcMePartition(shape, index);
  const auto half = [](int blocks, int origin = 0) { return static_cast<uint8_t>(origin + blocks / 2); };
  return {half(part.x, corner.x), half(part.y, corner.y), half(part.width), half(part.height)};
}

inline void OrcMeSetSplit(OrcPartMotion& motion, int quadrant, OrcMeShape shape) {
  motion.layout = static_cast<OrcLayout>((motion.layout & ~(3 << 2 * quadrant)) | kShapeSplit[shape] << 2 * quadrant);
}

// Calls visit(shape, index) for the partitions of the first `shapeCount` shapes.
template <class Visit>
void OrcMeForEachPartition(int shapeCount, const Visit& visit) {
  for (int shape = 0; shape < shapeCount; ++shape)
    for (int index = 0; index < kPartitionCount[shape]; ++index) visit(static_cast<OrcMeShape>(shape), index);
}

// The predictors in reference 0 of one list for the partitions of the first `shapeCount` shapes, indexed like
// OrcMePartSads. A second half is predicted as though the first had kept to its predictor, and every quadrant like the
// first.
void OrcMvpCandidates(const OrcMeMb& mb, int list, int shapeCount, std::array<OrcMv, 16>& predictors);

// The SAD of one partition, predicted from one list or both, with the slice's weights or without.
uint32_t OrcMePartitionSad(const OrcMeSearchRecord& state, OrcPartition part, const OrcMePartMotion& motion,
                           bool weighted = true);

// Of the whole macroblock at one vector: per quadrant, the SADs of its own nine partitions.
std::array<OrcMePartSads, 4> OrcMeSubPartitionSads(const OrcMeSearchRecord& state, const OrcRefPlanes& ref, OrcMv mv);

// These two need `state.direct`.
uint32_t OrcMeDirectSad(const OrcMeSearchRecord& state, int quadrant);
void OrcMvpDirectPartition(const OrcMeSearchRecord& state, int quadrant, OrcMeModeMotion& result);

}  // namespace orcane
