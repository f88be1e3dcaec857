// The walk over the luma blocks of an I_NxN macroblock that all three families of mode decision share.

#pragma once

#include <cstring>
#include <utility>

#include "orcane/encoder/decision/intra_decision.h"
#include "orcane/encoder/distortion/me_kernels.h"

namespace orcane {

// One block as its search sees it, `Size` samples square.
template <int Size>
struct OrcIntraBlock {
  static constexpr OrcMeShape kShape = OrcMeShapeOf(Size, Size);

  OrcIntraEdge edge;
  int index;  // luma4x4BlkIdx or luma8x8BlkIdx
  int predictedMode;
  const uint8_t* source;
  Block<uint8_t> pixels;  // where the reconstruction goes
  int16_t* levels;        // and the levels
  const OrcQuantSettings& quant;

  bool Allows(int mode) const { return OrcIntra4x4ModeAvailable(mode, edge.avail); }

  void Predict(int mode, Block<uint8_t> out) const {
    const OrcIntraKernels& kernels = OrcIntraKernelsFor(quant.simd);
    (Size == 4 ? kernels.OrcIntraPred4x4 : kernels.OrcIntraPred8x8)[mode](out, edge);
  }

  // Predicts, codes and reconstructs the block in one mode; returns whether it has a level. `residualError` is that of
  // OrcXformQuantRecon4x4Block.
  bool Code(int mode, Block<uint8_t> reconstruction, int16_t* modeLevels, uint32_t* residualError = nullptr) const {
    Predict(mode, reconstruction);
    return (Size == 4 ? OrcXformQuantRecon4x4Block : OrcXformQuantRecon8x8)(source, reconstruction, quant, modeLevels,
                                                                            residualError);
  }
};

// What a search has made of a block, whose reconstruction and levels it has written.
struct OrcIntraBlockResult {
  int mode;
  bool coded;
  bool abandon = false;  // the macroblock cannot win any more
};

// The macroblock's reconstruction so far, with the samples around it that prediction may read.
class OrcIntraNeighbourhood {
 public:
  OrcIntraNeighbourhood(Block<const uint8_t> picture, unsigned avail) {
    const Block<uint8_t> mb = Mb();
    if (avail & kOrcAvailTopLeft) mb(-1, -1) = picture(-1, -1);
    if (avail & kOrcAvailTop) std::memcpy(mb.Row(-1), picture.Row(-1), kMbSize);
    if (avail & kOrcAvailTopRight) std::memcpy(&mb(kMbSize, -1), &picture(kMbSize, -1), kSideColumns);
    if (avail & kOrcAvailLeft)
      for (int y = 0; y < kMbSize; ++y) mb(-1, y) = picture(-1, y);
  }

  Block<uint8_t> Mb() { return Block<uint8_t>{samples_, kStride}.At(kSideColumns, 1); }

 private:
  static constexpr int kSideColumns = 8;
  static constexpr int kStride = kMbSize + 2 * kSideColumns;

  alignas(16) uint8_t samples_[(1 + kMbSize) * kStride];
};

// Calls `search(OrcIntraBlock<Size>)` for each block in decoding order, and returns false if it gave up.
template <int Size, class Search>
bool OrcMdIntraWalk(const OrcIntraSite& site, const OrcQuantSettings& quant, OrcIntraNxN& out, Search&& search) {
  constexpr int kCells = Size * Size / 16;
  const OrcIntraKernels& kernels = OrcIntraKernelsFor(quant.simd);
  const unsigned avail = site.Avail();
  OrcIntraNeighbourhood neighbourhood(site.luma, avail);
  OrcMbRecord record;
  OrcMbLoadIntraModes(*site.neighbours, site.constrainedIntraPred, record);

  out.levels.coded = out.levels.pattern = 0;
  OrcIntraBlock<Size> block = {.quant = quant};
  for (int first = 0; first < 16; first += kCells) {
    const int x = OrcBlockX(first), y = OrcBlockY(first);
    block.index = first / kCells;
    block.predictedMode = OrcIntraPredictedMode(record, kOrcLumaCells[first]);
    block.source = &MbBlock(site.source->luma)(4 * x, 4 * y);
    block.pixels = neighbourhood.Mb().At(4 * x, 4 * y);
    block.levels = out.levels.block + 16 * first;
    (Size == 4 ? kernels.OrcIntraGatherNeighbours4x4 : kernels.OrcIntraGatherNeighbours8x8)(
        block.edge, block.pixels, OrcIntraBlockAvail(avail, x, y, Size / 4));

    const OrcIntraBlockResult result = search(std::as_const(block));
    if (result.abandon) return false;
    for (int cell = first; cell < first + kCells; ++cell) {
      record.intraModes[kOrcLumaCells[cell]] = static_cast<int8_t>(result.mode);
      out.modes[cell] = static_cast<uint8_t>(result.mode);
      out.predictedModes[cell] = static_cast<uint8_t>(block.predictedMode);
      out.levels.coded |= result.coded << cell;
    }
    out.levels.pattern |= result.coded << first / 4;
  }
  OrcMbCopyRows<kMbSize>(MbBlock(out.pixels.luma), neighbourhood.Mb());
  return true;
}

}  // namespace orcane
