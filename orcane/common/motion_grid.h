// The motion of one macroblock, and a picture's store of it. Neighbouring macroblocks, the deblocking filter and the
// direct prediction of later pictures all read the store.

#pragma once

#include <algorithm>
#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/common/motion_vector.h"
#include "orcane/common/partition.h"
#include "orcane/os/memory.h"

namespace orcane {

inline constexpr int kOrcRefUnused = -1;       // the block is intra or does not use the list
inline constexpr int kOrcRefUnavailable = -2;  // the block lies outside the slice or comes later

// Names a reference frame or field, whatever its place in a slice's lists. 0 is no picture.
using OrcRefId = uint16_t;

// Writes `value` to the elements of a 4x4 raster array that `part` covers.
template <class T>
inline void OrcFillPartition(T (&blocks)[16], OrcPartition part, T value) {
  for (T *row = &blocks[4 * part.y + part.x], *end = row + 4 * (part.height - 1);; row += 4) {
    if (part.width == 4) {
      std::fill_n(row, 4, value);
    } else {
      row[0] = row[part.width - 1] = value;
    }
    if (row == end) break;
  }
}

// As constructed it is the motion of an intra macroblock. Where a list is unused, its vectors are zero.
struct alignas(16) OrcPartMotion {
  OrcRefId refPic[2][4] = {};                                  // [list][quadrant]
  int8_t refIdx[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};  // [list][quadrant]
  OrcLayout layout = kOrcLayout16x16;                          // motion is uniform inside each of its partitions
  bool field = false;                                          // in a field of its frame: a field pair or picture
  alignas(16) OrcMv mv[2][16] = {};                            // [list][4 * y + x]

  bool IsIntra() const { return refIdx[0][0] < 0 && refIdx[1][0] < 0; }

  void SetRefIdx(int list, OrcPartition part, int index) {
    const int right = part.x + part.width - 1, bottom = part.y + part.height - 1;
    int8_t* quadrants = refIdx[list];
    quadrants[OrcQuadrantAt(part.x, part.y)] = quadrants[OrcQuadrantAt(right, part.y)] = static_cast<int8_t>(index);
    quadrants[OrcQuadrantAt(part.x, bottom)] = quadrants[OrcQuadrantAt(right, bottom)] = static_cast<int8_t>(index);
  }

  void SetMv(int list, OrcPartition part, OrcMv vector) { OrcFillPartition(mv[list], part, vector); }

  // `index` may be kOrcRefUnused. OrcMvRefIdxToPicId fills in `refPic` when all partitions are set.
  void SetPartition(int list, OrcPartition part, int index, OrcMv vector) {
    SetRefIdx(list, part, index);
    SetMv(list, part, index < 0 ? OrcMv{} : vector);
  }
};

// One OrcPartMotion for each macroblock of a frame. The rows of two field pictures alternate like their samples, which
// is also where the field macroblocks of an MBAFF frame lie.
class OrcMotionGrid {
 public:
  [[nodiscard]] OrcStatus Allocate(int widthInMbs, int heightInMbs) {
    width_ = widthInMbs;
    Reset();
    return mbMotion_.AllocateCleared(static_cast<size_t>(widthInMbs) * heightInMbs);
  }

  // Makes the picture one without motion, such as a frame that fills a gap: direct prediction finds it all intra.
  void Reset() { coded_[0] = coded_[1] = codedAsFields_ = false; }

  // Call one of these before the macroblocks of a picture are stored.
  void BeginFrame() {
    coded_[0] = coded_[1] = true;
    codedAsFields_ = false;
  }
  void BeginField(int parity) { coded_[parity] = codedAsFields_ = true; }

  bool HasRow(int row) const { return coded_[row & 1]; }
  bool CodedAsFields() const { return codedAsFields_; }

  // Indexed by macroblock column and row; Field(parity) of it is a field picture's.
  Block<OrcPartMotion> Frame() { return {mbMotion_.data(), width_}; }
  Block<const OrcPartMotion> Frame() const { return {mbMotion_.data(), width_}; }

 private:
  OrcBuffer<OrcPartMotion> mbMotion_;
  int width_ = 0;
  bool coded_[2] = {};
  bool codedAsFields_ = false;
};

}  // namespace orcane
