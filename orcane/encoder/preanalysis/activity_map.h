// Classifies each macroblock of the picture about to be coded by how flat it is, so that the intra decision can drop
// the prediction modes that stand no chance.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/encoder/preanalysis/mb_stats.h"

namespace orcane {

enum class OrcMbActivity : uint8_t {
  kFlat = 0,            // Close to the mean of its first row and column.
  kFlatRows = 1,        // Each row is close to its first sample.
  kFlatColumns = 2,     // Each column is.
  kSmooth = 3,          // Of low variance, but none of those.
  kSmoothAtHighQp = 5,  // No 8x8 block stands out at this QP.
  kFirstByBlocks = 10,  // From here to kTextured, a class for each 4x4 block goes with it.
  kTextured = 15,       // An 8x8 block has more than the picture's mean variance.
  kUnclassified = 50,
};

struct OrcMbActRecord {
  OrcMbActivity mbCode = OrcMbActivity::kFlat;
  std::array<uint8_t, 16> blkCode{};  // By luma4x4BlkIdx.
};

struct OrcMbActivityMap {
  int mbCols_ = 0;
  int mbRows_ = 0;
  OrcBuffer<OrcMbActRecord> records_;  // In raster order.
};

[[nodiscard]] OrcStatus OrcMbActivityMapCreate(OrcMbActivityMap& map, int mbCols, int mbRows);

void OrcMbActivityMapApply(OrcMbActivityMap& map, Block<const uint8_t> luma, int qp, const OrcPreMbStats& stats);

// The first of kFlat, kFlatColumns and kFlatRows by which no 4x4 block has a mean error above `threshold`; else
// kUnclassified.
OrcMbActivity OrcMbFlatTest(Block<const uint8_t> mb, int threshold);

// Two classifications that need no statistics: by that test, and by the mean errors of whole macroblocks.
void OrcMbActivityMapFlatTestAll(OrcMbActivityMap& map, Block<const uint8_t> luma);
void OrcMbActivityMapDirectional(OrcMbActivityMap& map, Block<const uint8_t> luma);

// Draws the classes as grey levels, at the size of the picture.
void OrcMbActivityMapPaint(const OrcMbActivityMap& map, Block<uint8_t> destination);

}  // namespace orcane
