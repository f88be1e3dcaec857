// DC and AC prediction of intra blocks (ISO/IEC 14496-2 7.4.3).

#pragma once

#include <vector>

#include "codecs/mpeg4/block.h"
#include "codecs/mpeg4/macroblock.h"

namespace kestrix::mpeg4 {

// What a block leaves for its neighbours. The defaults are those of a neighbour that is missing or not intra.
struct BlockPredictor {
  int16_t dc = 1024;
  // Levels times the block's quantiser, by frequency; entry 0 is unused.
  std::array<int16_t, kBlockSize> firstRow{};
  std::array<int16_t, kBlockSize> firstColumn{};
};

struct PredictionSource {
  const BlockPredictor& neighbour;
  bool fromAbove;  // Else from the left.
};

// The predictors of the current macroblock row and of the one above.
class MPEG4PredictorStore {
 public:
  explicit MPEG4PredictorStore(int mbWidth) : current_(mbWidth + 1), above_(mbWidth + 1) {}

  // To be called for every macroblock of a packet in turn. Forgets the neighbours that lie outside the packet.
  void StartMacroblock(const MbPosition& position, bool intra) {
    if (!position.HasLeft()) MPEG4Core_StartPredictorRow(position.mbX);
    if (!position.HasAbove()) MPEG4Core_ResetAbovePredictors(position.mbX);
    if (intra) {
      current_[position.mbX + 1].intra = true;
    } else {
      MPEG4Core_ResetMBPredictors(position.mbX);
    }
  }

  // At the first macroblock of a row or of a packet: the current row becomes the row above, and the macroblock to the
  // left and the one above it count as missing. Mid-row the exchange is harmless, since the row above is missing there.
  void MPEG4Core_StartPredictorRow(int mbX) {
    current_.swap(above_);
    current_[mbX].intra = above_[mbX].intra = false;
  }

  // While the macroblock above lies in an earlier packet.
  void MPEG4Core_ResetAbovePredictors(int mbX) { above_[mbX + 1].intra = false; }

  // A macroblock that is not intra leaves its neighbours the defaults.
  void MPEG4Core_ResetMBPredictors(int mbX) { current_[mbX + 1].intra = false; }

  // Chooses the direction in which the DC changes less (7.4.3.1).
  PredictionSource SourceOf(int mbX, int block) const;

  BlockPredictor& PredictorOf(int mbX, int block) { return current_[mbX + 1].blocks[block]; }

 private:
  struct Macroblock {
    bool intra = false;
    std::array<BlockPredictor, kBlocksPerMb> blocks;
  };

  // The block that lies one to the left, one above, or both.
  const BlockPredictor& Neighbour(int mbX, int block, bool left, bool above) const;

  // With a guard column on the left.
  std::vector<Macroblock> current_;
  std::vector<Macroblock> above_;
};

// Adds the prediction to a block's levels, and gives what its own neighbours will predict from.
BlockPredictor MPEG4Core_PredictDCAC(const PredictionSource& source, const MPEG4MacroblockParams& mb, int dcScaler,
                                     CoefficientBlock& levels);

}  // namespace kestrix::mpeg4
