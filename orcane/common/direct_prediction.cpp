#include "orcane/common/direct_prediction.h"

#include <cstdlib>

#include "orcane/common/mv_prediction.h"
#include "orcane/common/prefetch.h"

namespace orcane {

// What spatial direct prediction takes from the neighbours of the macroblock as a whole (8.4.1.2.2).
struct OrcMvpDirectState {
  OrcMvpNeighbours neighbours[2];
  int refIdx[2];
  bool directZero;  // neither list was in use, and both now are with index 0 and the zero vector
};

namespace {

constexpr OrcPartMotion kIntraMotion;

// The factor that leaves mvCol as it is.
constexpr int kUnitDistScaleFactor = 256;

// mvCol and refIdxCol with the picture that it stands for.
struct ColocatedBlock {
  OrcMv mv;
  int refIdx;
  OrcRefId refPic;
};

// The co-located picture has long left the cache, and its rows are read too sparsely for the processor to notice.
constexpr int kPrefetchDistance = 4;

// MinPositive of the three indices. As unsigned numbers the negative ones are the largest.
int SmallestRefIdx(const OrcMvpNeighbours& n) {
  const auto smallest = std::min<unsigned>(
      {static_cast<unsigned>(n.a.refIdx), static_cast<unsigned>(n.b.refIdx), static_cast<unsigned>(n.c.refIdx)});
  return std::max(static_cast<int>(smallest), kOrcRefUnused);
}

// The indices of both lists, once per macroblock.
template <bool kMbaff>
[[gnu::always_inline]] inline OrcMvpDirectState OrcMvpDirectRefIdx(const OrcMbContext& context) {
  OrcMvpDirectState state;
  for (int list = 0; list < 2; ++list) {
    state.neighbours[list] = OrcMvMbNeighbours<kMbaff>(context, list);
    state.refIdx[list] = SmallestRefIdx(state.neighbours[list]);
  }
  state.directZero = state.refIdx[0] < 0 && state.refIdx[1] < 0;
  if (state.directZero) state.refIdx[0] = state.refIdx[1] = 0;
  return state;
}

}  // namespace

// The co-located motion (8.4.1.2.1) of the upper and the lower half of the current macroblock.
struct OrcDirectPredictor::Colocated {
  const OrcPartMotion* mb[2];
  int row[2];        // the row of blocks to read, with direct_8x8_inference_flag
  OrcLayout layout;  // the partitions of the current macroblock that each have one co-located block
  bool inField;
  bool corners;

  ColocatedBlock OrcMvFetchColocated(OrcPartition part) const {
    const int half = part.y >> 1;
    const int x = corners ? 3 * (part.x >> 1) : part.x;
    const int y = corners ? row[half] : part.y;
    const int quadrant = OrcQuadrantAt(x, y);
    const int list = mb[half]->refIdx[0][quadrant] < 0;
    return {mb[half]->mv[list][4 * y + x], mb[half]->refIdx[list][quadrant], mb[half]->refPic[list][quadrant]};
  }
};

void OrcDirectPredictor::StartSlice(const OrcMbReferences& references, bool spatial, bool direct8x8Inference) {
  const OrcRefPicture& first = references.lists.list[1][0];
  references_ = &references;
  colocatedGrid_ = &first.picture->motion;
  spatial_ = spatial;
  inference_ = direct8x8Inference;
  inField_ = references.current.structure != references.current.picture->contents;
  colocatedIsLongTerm_ = first.IsLongTerm();

  const int32_t poc = references.CurrentPoc();
  if (inField_) {
    colocatedParity_ = ParityOf(colocatedGrid_->CodedAsFields() ? first.structure : references.current.structure);
  } else {
    colocatedParity_ =
        std::abs(int64_t{first.picture->topPoc} - poc) >= std::abs(int64_t{first.picture->bottomPoc} - poc);
  }

  for (int i = 0; !spatial && i < references.lists.count[0]; ++i) {
    const OrcRefPicture& entry = references.lists.list[0][i];
    const bool unscaled = entry.IsLongTerm() || entry.Poc() == first.Poc();
    distScaleFactor_[i] =
        static_cast<int16_t>(unscaled ? kUnitDistScaleFactor : OrcDistScaleFactor(poc, entry.Poc(), first.Poc()));
  }
}

inline OrcDirectPredictor::Colocated OrcDirectPredictor::FindColocated(int mbX, int mbY, bool mbaff) const {
  const auto at = [&](int row) {
    return colocatedGrid_->HasRow(row) ? &colocatedGrid_->Frame()(mbX, row) : &kIntraMotion;
  };
  const int topRow = inField_ && !mbaff ? 2 * mbY : mbY & ~1;
  const OrcPartMotion* same = at(inField_ ? topRow + colocatedParity_ : mbY);
  OrcPrefetch(same, kPrefetchDistance * sizeof *same, sizeof *same);
  const bool inField = colocatedGrid_->CodedAsFields() || same->field;

  if (inField == inField_) {
    const OrcLayout layout = inference_ && OrcHasQuadrants(same->layout) ? kOrcLayout8x8 : same->layout;
    return {{same, same}, {0, 3}, layout, inField, inference_};
  }
  if (inField_) return {{at(topRow), at(topRow + 1)}, {0, 2}, kOrcLayout8x8, inField, true};
  const OrcPartMotion* field = at(topRow + colocatedParity_);
  return {{field, field}, {2 * (mbY & 1), 2 * (mbY & 1) + 1}, kOrcLayout8x8, inField, true};
}

// colZeroFlag (8.4.1.2.2).
inline void OrcDirectPredictor::ZeroStillBlocks(const Colocated& colocated, OrcPartMotion& motion) const {
  const OrcPartShape& parts = OrcPartShapeMap[colocated.layout];
  int stillCount = 0;
  for (const OrcPartition part : parts) {
    const ColocatedBlock block = colocated.OrcMvFetchColocated(part);
    if ((block.refIdx != 0) | (std::abs(block.mv.x) > 1) | (std::abs(block.mv.y) > 1)) continue;
    ++stillCount;
    for (int list = 0; list < 2; ++list)
      if (motion.refIdx[list][0] == 0) motion.SetMv(list, part, OrcMv{});
  }
  if (stillCount != 0 && stillCount != parts.partCount) motion.layout = colocated.layout;
}

// Negative for a reference that is missing from list 0.
int OrcDirectPredictor::OrcMvPoolIdToRefIdx(OrcRefId id, bool colocatedInField) const {
  const OrcRefId wanted = colocatedInField == inField_ ? id : OrcMakeRefId(id >> 2, references_->current.structure);
  for (int i = 0; i < references_->lists.count[0]; ++i)
    if (references_->Id(0, i) == wanted) return i;
  return -1;
}

// 8.4.1.2.3. The first entry of list 0 stands in for a missing reference.
bool OrcDirectPredictor::OrcMvColocatedRefIdx(const Colocated& colocated, OrcPartMotion& motion) const {
  bool allFound = true;
  motion.layout = colocated.layout;
  for (const OrcPartition part : OrcPartShapeMap[colocated.layout]) {
    const ColocatedBlock block = colocated.OrcMvFetchColocated(part);
    const int mapped = block.refIdx < 0 ? 0 : OrcMvPoolIdToRefIdx(block.refPic, colocated.inField);
    allFound &= mapped >= 0;
    const int refIdx = std::max(mapped, 0);
    const int x = block.mv.x;
    const int y = colocated.inField == inField_ ? block.mv.y : inField_ ? block.mv.y / 2 : 2 * block.mv.y;
    const int scale = distScaleFactor_[refIdx];
    const OrcMv mvL0((scale * x + 128) >> 8, (scale * y + 128) >> 8);
    motion.SetPartition(0, part, refIdx, mvL0);
    motion.SetPartition(1, part, 0, mvL0 - OrcMv(x, y));
  }
  return allFound;
}

// The median prediction of each list in use, and zero vectors where the co-located block stands still.
template <bool kMbaff>
[[gnu::always_inline]] inline void OrcDirectPredictor::OrcMvpDirectSpatial(const OrcMbContext& context,
                                                                           const OrcMvpDirectState& state,
                                                                           OrcPartMotion& motion) const {
  OrcMv mv[2];
  for (int list = 0; list < 2; ++list) {
    const bool unused = state.directZero || state.refIdx[list] < 0;
    mv[list] = unused ? OrcMv{} : OrcMvPredMedian(state.neighbours[list], state.refIdx[list]);
  }
  motion.layout = kOrcLayout16x16;
  for (int list = 0; list < 2; ++list) motion.SetPartition(list, kOrcWholeMb, state.refIdx[list], mv[list]);
  const bool mayBeZeroed = ((state.refIdx[0] == 0) & !mv[0].IsZero()) | ((state.refIdx[1] == 0) & !mv[1].IsZero());
  if (mayBeZeroed && !colocatedIsLongTerm_) ZeroStillBlocks(FindColocated(context.mbX, context.mbY, kMbaff), motion);
}

template <bool kMbaff>
bool OrcDirectPredictor::OrcMvpDirectVectors(const OrcMbContext& context, OrcPartMotion& motion) const {
  if (!spatial_) return OrcMvColocatedRefIdx(FindColocated(context.mbX, context.mbY, kMbaff), motion);
  OrcMvpDirectSpatial<kMbaff>(context, OrcMvpDirectRefIdx<kMbaff>(context), motion);
  return true;
}

template bool OrcDirectPredictor::OrcMvpDirectVectors<false>(const OrcMbContext&, OrcPartMotion&) const;
template bool OrcDirectPredictor::OrcMvpDirectVectors<true>(const OrcMbContext&, OrcPartMotion&) const;

}  // namespace orcane
