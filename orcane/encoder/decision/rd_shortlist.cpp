/*
 * Narrows the inter candidates by their search costs. A sorted list is filled, trimmed against its
 * best entry and then queried. Beside it, a table learns from the types that use one direction
 * throughout and refuses later types that mix directions, so those costs must be recorded before
 * the mixed types are tested.
 */
#include "orcane/encoder/decision/rd_shortlist.h"

namespace orcane {

void OrcMdTopList::Insert(int candidate, uint32_t cost) {
  int place = count_;
  // An equal cost is not moved, so the earlier candidate stays ahead.
  for (; place > 0 && entries_[place - 1].cost > cost; --place) entries_[place] = entries_[place - 1];
  // In a full list the worst entry lands in the slot at `size_`, which `count_` never covers.
  entries_[place] = {candidate, cost};
  count_ = std::min(count_ + 1, size_);
}

void OrcMdTopList::OrcMdTrimTopList(bool isReference) {
  // The product needs 64 bits. With a best cost of 1000, a reference picture keeps costs up to
  // 1200, another up to 1100.
  const uint64_t fraction = isReference ? 5 : 10;
  while (count_ > 1 && (entries_[count_ - 1].cost - entries_[0].cost) * fraction > entries_[0].cost) --count_;
}

bool OrcMdTopList::Has(int candidate) const {
  return std::any_of(entries_.begin(), entries_.begin() + count_,
                     [=](const Entry& entry) { return entry.candidate == candidate; });
}

OrcMdDirectionPruning::OrcMdDirectionPruning(bool allowBi) {
  for (auto& shape : partitions_) shape.fill({.allowed = {false, true, true, allowBi}});
}

bool OrcMdDirectionPruning::Admits(const OrcMbTypeInfo& type) const {
  const OrcMeShape shape = OrcMeShapeOfLayout(type.layout);
  for (int index = 0; index < kPartitionCount[shape]; ++index)
    if (!partitions_[shape][index].allowed[type.predDir[index]]) return false;
  return true;
}

void OrcMdDirectionPruning::Record(const OrcMbTypeInfo& type, const std::array<uint32_t, 2>& partCosts) {
  const OrcMeShape shape = OrcMeShapeOfLayout(type.layout);
  const OrcPredDir direction = type.predDir[0];
  // A type that mixes directions gives no verdict on either of them.
  if (shape != kShape16x16 && type.predDir[1] != direction) return;

  constexpr uint32_t kMaxMbCost = 12800;
  const uint32_t limit = kMaxMbCost / kPartitionCount[shape];
  for (int index = 0; index < kPartitionCount[shape]; ++index) {
    auto& [costs, allowed] = partitions_[shape][index];
    costs.cost[direction] = partCosts[index];
    allowed[direction] &= partCosts[index] != kNoCost;
    if (direction == kOrcPredBi) {
      allowed[kOrcPredBi] = allowed[kOrcPredL0] && allowed[kOrcPredL1] && costs.IsPromising(kOrcPredBi, limit);
    } else if (direction == kOrcPredL1 && shape != kShape16x16) {
      // List 1 comes second, so only now are both costs known.
      for (const OrcPredDir list : {kOrcPredL0, kOrcPredL1}) allowed[list] &= costs.IsPromising(list, limit);
    }
  }
}

bool OrcMdCheckSubMbRect(const OrcPartMotion& motion, uint32_t limit) {
  constexpr int kFilterMargin = 6;
  if (!OrcHasQuadrants(motion.layout)) return true;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const OrcPartition corner = OrcQuadrant(quadrant);
    for (const auto& vectors : motion.mv) {
      const OrcMv* mv = &vectors[4 * corner.y + corner.x];
      const auto extent = [mv](int16_t OrcMv::*component) {
        // These are the quadrant's four 4x4 blocks, in rows of four. The shift rounds down: -3 and
        // 9 become -1 and 2, an extent of 3 + 6 = 9.
        const auto [low, high] = std::minmax({mv[0].*component, mv[1].*component, mv[4].*component, mv[5].*component});
        return static_cast<uint32_t>((high >> 2) - (low >> 2) + kFilterMargin);
      };
      if (extent(&OrcMv::x) * extent(&OrcMv::y) > limit) return false;
    }
  }
  return true;
}

}  // namespace orcane
