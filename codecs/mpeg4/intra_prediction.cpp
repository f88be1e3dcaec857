/*
 * Predicts the DC and the first row or column of an intra block from the block to its left or
 * above. SourceOf chooses the neighbour, and MPEG4Core_PredictDCAC adds its values to the levels
 * and returns what the block leaves behind. That result is not stored here: the caller has to put
 * it into the store before the next block looks for it.
 */
#include "codecs/mpeg4/intra_prediction.h"

#include <algorithm>
#include <cstdlib>

namespace kestrix::mpeg4 {
namespace {

constexpr BlockPredictor kUnavailable;

// The standard's //: to the nearest integer, halves away from zero.
int RoundedQuotient(int dividend, int divisor) {
  // For example, 7 over 2 gives 16 / 4 = 4, and -7 over 2 gives -4. The divisor must be positive.
  return (2 * dividend + (dividend < 0 ? -divisor : divisor)) / (2 * divisor);
}

}  // namespace

const BlockPredictor& MPEG4PredictorStore::Neighbour(int mbX, int block, bool left, bool above) const {
  const bool luma = block < kLumaBlocks;
  const bool crossesLeft = left && (!luma || block % 2 == 0), crossesTop = above && (!luma || block / 2 == 0);
  // Index mbX + 1 skips the guard column, so mbX 0 has a valid left neighbour.
  const Macroblock& mb = (crossesTop ? above_ : current_)[mbX + 1 - crossesLeft];
  // Bit 0 of a luma block number is its column and bit 1 its row, so the XOR flips to the adjacent
  // block: left of block 0 is block 1 of the macroblock before.
  return mb.intra ? mb.blocks[luma ? block ^ (left + 2 * above) : block] : kUnavailable;
}

PredictionSource MPEG4PredictorStore::SourceOf(int mbX, int block) const {
  const BlockPredictor& left = Neighbour(mbX, block, true, false);
  const BlockPredictor& above = Neighbour(mbX, block, false, true);
  const int corner = Neighbour(mbX, block, true, true).dc;
  // A tie predicts from the left.
  const bool fromAbove = std::abs(left.dc - corner) < std::abs(corner - above.dc);
  return {fromAbove ? above : left, fromAbove};
}

BlockPredictor MPEG4Core_PredictDCAC(const PredictionSource& source, const MPEG4MacroblockParams& mb, int dcScaler,
                                     CoefficientBlock& levels) {
  BlockValues& values = levels.values;
  const int quant = mb.quant;
  values[0] += RoundedQuotient(source.neighbour.dc, dcScaler);

  if (mb.acPredFlag) {
    const auto& edge = source.fromAbove ? source.neighbour.firstRow : source.neighbour.firstColumn;
    const int step = source.fromAbove ? 1 : kBlockSize;
    // The neighbour's values include its own quantiser, so dividing by this one rescales them:
    // level 6 at 10 becomes 60, and at 8 predicts 8.
    for (int k = 1; k < kBlockSize && quant != 0; ++k) values[k * step] += RoundedQuotient(edge[k], quant);
    (source.fromAbove ? levels.maxCol : levels.maxRow) = kBlockSize - 1;
    levels.coefCount += kBlockSize - 1;
  }

  BlockPredictor own{.dc = static_cast<int16_t>(std::min(values[0] * dcScaler, kMaxCoefficient))};
  for (int k = 0; k < kBlockSize; ++k) {
    own.firstRow[k] = static_cast<int16_t>(values[k] * quant);
    own.firstColumn[k] = static_cast<int16_t>(values[k * kBlockSize] * quant);
  }
  return own;
}

}  // namespace kestrix::mpeg4
