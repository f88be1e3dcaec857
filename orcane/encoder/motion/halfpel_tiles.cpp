/*
 * Cuts a reference's luma into tiles and predicts quarter-sample blocks from them.
 * OrcSubpelTilesRow interpolates each macroblock from a window of clamped samples; once the rows
 * that a block touches are filled, OrcMcQpelLuma copies one plane's samples, or averages those of
 * two.
 */
#include "orcane/encoder/motion/halfpel_tiles.h"

#include <cstring>

#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/motion/half_pel.h"

namespace orcane {
namespace {

// The window is 32 columns by 21 rows: the macroblock with 8 columns on either side, 2 rows above
// and 3 below. Clamped fetching repeats the edge samples, so tiles in the margin need no special
// case. The kernel wants aligned rows, so `tile` must be 16-byte aligned.
void OrcSubpelTilesNextMb(uint8_t* tile, const OrcPlaneView& picture, OrcPoint mb, OrcSimd simd) {
  constexpr int kColumns = kMbSize + 2 * kHalfPelSideReach;
  constexpr int kRows = kTapsBefore + kMbSize + kTapsAfter;
  uint8_t window[kRows * kColumns];
  OrcFetchClamped<1>({window, kColumns}, picture.luma, picture.width, picture.height,
                     {mb.x - kHalfPelSideReach, mb.y - kTapsBefore, kColumns, kRows});

  const auto full = Block<const uint8_t>{window, kColumns}.At(kHalfPelSideReach, kTapsBefore);
  const auto plane = [&](OrcSubpelPlane index) { return Block<uint8_t>{tile + index * kTilePlaneBytes, kMbSize}; };
  OrcMbCopyRows<kMbSize>(plane(kPlaneFull), full);
  OrcSubpelPlanesKernelFor(simd)({plane(kPlaneH), plane(kPlaneV), plane(kPlaneHV)}, full, kMbSize, kMbSize);
}

// A block as the tiles are read for it: where its top-left sample lies once the position is clamped, and its size.
struct OrcMcBlockDesc {
  OrcPoint at;
  int width;
  int height;
};

// Each row of the block comes from one tile, or from two that lie side by side.
void OrcMcFetchFullHalf(const OrcRefPlanes& ref, OrcPlaneTap tap, const OrcMcBlockDesc& block, uint8_t* out) {
  const int x = block.at.x + tap.right;
  // With x = 29 and a width of 8, 3 samples come from columns 13 to 15 of one tile and 5 from the
  // start of the next. A negative x works too: -3 gives tile -1, column 13.
  const int fromLeft = std::min(block.width, kMbSize - (x & 15));
  for (int row = 0; row < block.height; ++row, out += kMbPixelsPitch) {
    // The tile is looked up again for each row, because a block may cross into the tiles below.
    const int y = block.at.y + tap.down + row;
    const uint8_t* tileRow = ref.tiles.bytes.data() + OrcSubpelTileOffset(ref.picture, x >> 4, y >> 4) +
                             tap.plane * kTilePlaneBytes + (y & 15) * kMbSize;
    std::memcpy(out, tileRow + (x & 15), fromLeft);
    // Raster order puts the right-hand neighbour exactly kTileBytes further on.
    if (fromLeft < block.width) std::memcpy(out + fromLeft, tileRow + kTileBytes, block.width - fromLeft);
  }
}

}  // namespace

void OrcSubpelTilesRow(uint8_t* tiles, const OrcPlaneView& picture, int mbY, OrcSimd simd) {
  for (int mbX = -kTileMargin; mbX < picture.width / kMbSize + kTileMargin; ++mbX)
    OrcSubpelTilesNextMb(tiles + OrcSubpelTileOffset(picture, mbX, mbY), picture, {kMbSize * mbX, kMbSize * mbY}, simd);
}

void OrcMcQpelLuma(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out) {
  // The shift rounds down, so a component of -3 means one whole sample back and a fraction of 1.
  const OrcMcBlockDesc block = {
      OrcMcClampPosition(ref.picture, {mb.x + rect.x + (mv.x >> 2), mb.y + rect.y + (mv.y >> 2)}), rect.width,
      rect.height};
  const auto& taps = OrcMcQpelCaseTable[OrcMcQpelCase(mv)];
  OrcMcFetchFullHalf(ref, taps[0], block, out);
  // Equal planes mean that the position needs no average, and `out` is already complete.
  if (taps[1].plane == taps[0].plane) return;
  alignas(16) uint8_t second[kMbSize * kMbPixelsPitch];
  OrcMcFetchFullHalf(ref, taps[1], block, second);
  OrcMeAverageBlock(OrcMeKernelsFor(ref.simd).shape[OrcMeShapeOf(rect.width, rect.height)], out, out, second);
}

}  // namespace orcane
