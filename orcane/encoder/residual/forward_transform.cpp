/*
 * Turns blocks of source samples and their prediction into quantised levels, and rates how cheap
 * those levels are to code. QuantiseBlock does the whole path for one block, and
 * QuantiseFourBlocks runs it over a 2x2 group and collects a bit from each. The table at the end
 * offers them to callers as the portable kernels.
 */
#include "orcane/encoder/residual/forward_transform.h"

#include <cstdlib>
#include <utility>

#include "orcane/encoder/residual/residual_coding.h"

namespace orcane {
namespace {

// One block, whose samples lie `Step` bytes apart in their rows.
template <int Size, int Step = 1>
unsigned QuantiseBlock(const uint8_t* source, Block<const uint8_t> prediction,
                       const OrcQuantParams<Size * Size>& params, const OrcQuantOutput& out) {
  int block[Size * Size];
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x)
      block[Size * x + y] = source[y * kMbPixelsPitch + Step * x] - prediction(Step * x, y);
  OrcXformFwd<Size>(block);
  // Zeroed once saved, so that the result speaks of the AC coefficients only.
  if (out.dc) *out.dc = static_cast<int16_t>(std::exchange(block[0], 0));

  const uint8_t* scan = OrcScanOf<Size * Size>(out.fieldScan);
  // Half of the divisor, or 0 for a shift of 0. With a scale of 160 and a shift of 4, level 3
  // gives (480 + 8) >> 4 = 30.
  const int rounding = (1 << params.scaleShift) >> 1;
  bool coded = false;
  for (int position = 0; position < Size * Size; ++position) {
    const int i = scan[position];
    const int level = OrcQuantLevel(block[i], params.mf[i], params.offset, params.shift);
    out.levels[position] = static_cast<int16_t>(level);
    out.coefs[i] = static_cast<int16_t>((level * params.scale[i] + rounding) >> params.scaleShift);
    coded |= level != 0;
  }
  return coded;
}

// With Step 2 and FirstByte 1, block 3 starts at byte 9 of row 4 and sets bit 3.
template <int Step, int FirstByte>
unsigned QuantiseFourBlocks(const uint8_t* source, Block<const uint8_t> prediction, const OrcQuantParams<16>& params,
                            const OrcQuantOutput& out) {
  unsigned coded = 0;
  for (int block = 0; block < 4; ++block) {
    const int x = FirstByte + 4 * Step * (block % 2);
    const int y = 4 * (block / 2);
    const OrcQuantOutput part = {out.levels + 16 * block, out.coefs + 16 * block, out.fieldScan,
                                 out.dc ? out.dc + block : nullptr};
    coded |= QuantiseBlock<4, Step>(source + y * kMbPixelsPitch + x, prediction.At(x, y), params, part) << block;
  }
  return coded;
}

int CoeffCost(const int16_t* levels, int start) {
  int cost = 0;
  int run = 0;
  for (int position = start; position < 16; ++position) {
    // One level beyond 1 in size settles the matter, so the scan stops.
    if (std::abs(levels[position]) > 1) return kCoeffCostLarge;
    if (levels[position] == 0) {
      ++run;
    } else {
      // Each level of 1 or -1 costs by the zeros before it: 0, 0, 1, 0, -1 adds entries 2 and 1.
      // Trailing zeros are free.
      cost += OrcCoeffCostTable[std::exchange(run, 0)];
    }
  }
  return cost;
}

}  // namespace

constinit const OrcForwardKernels kOrcForwardKernelsPortable = {
    .OrcQuant4x4Block = QuantiseBlock<4>,
    .OrcQuant4x4Blocks = QuantiseFourBlocks<1, 0>,
    .OrcQuantChromaAc = {QuantiseFourBlocks<2, 0>, QuantiseFourBlocks<2, 1>},
    .OrcQuant8x8 = QuantiseBlock<8>,
    .coeffCost = CoeffCost,
};

}  // namespace orcane
