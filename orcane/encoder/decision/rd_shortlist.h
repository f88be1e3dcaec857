// The rules by which the rate-distortion path narrows its inter candidates down to those that get a trial encoding.
#pragma once

#include <array>

#include "orcane/encoder/search/direction_rules.h"
#include "orcane/encoder/search/search_mb.h"

namespace orcane {

// The candidates with the lowest search costs; of equal ones, the first.
class OrcMdTopList {
 public:
  static constexpr int kMaxSize = 24;

  explicit OrcMdTopList(int size) : size_(Clip3(0, kMaxSize, size)) {}

  void Insert(int candidate, uint32_t cost);
  // Drops those that cost a fifth more than the best, or a tenth in a picture that is no reference.
  void OrcMdTrimTopList(bool isReference);
  bool Has(int candidate) const;

 private:
  struct Entry {
    int candidate;
    uint32_t cost;
  };

  std::array<Entry, kMaxSize + 1> entries_;  // By rising cost.
  int size_;
  int count_ = 0;
};

// Spares the search of B types that mix directions which have done badly on their own. Not for B_8x8.
class OrcMdDirectionPruning {
 public:
  explicit OrcMdDirectionPruning(bool allowBi);

  bool Admits(const OrcMbTypeInfo& type) const;
  // Within a shape the types come in the order list 0, list 1, both.
  void Record(const OrcMbTypeInfo& type, const std::array<uint32_t, 2>& partCosts);

 private:
  struct Partition {
    OrcMeDirectionCosts costs;
    std::array<bool, 4> allowed;  // By OrcPredDir.
  };

  std::array<std::array<Partition, 2>, kShape8x8> partitions_;  // [shape][index]
};

// Whether the vectors inside each quadrant stay within MaxSubMbRectSize (H.264 A.3.1).
bool OrcMdCheckSubMbRect(const OrcPartMotion& motion, uint32_t limit);

}  // namespace orcane
