// The four luma planes of a reference cut into macroblocks: each tile holds the full, horizontal, vertical and centre
// samples of one macroblock in a kilobyte, so that a prediction touches few cache lines. The tiles of a picture lie in
// raster order, with a margin that holds what its repeated edges give.

#pragma once

#include "orcane/encoder/motion/inter_prediction.h"

namespace orcane {

inline constexpr int kTileMargin = 2;  // tiles on every side
inline constexpr int kTilePlaneBytes = kMbSize * kMbSize;
inline constexpr int kTileBytes = kSubpelPlanes * kTilePlaneBytes;

// Where the tile of a macroblock starts. Columns and rows count from -kTileMargin.
constexpr size_t OrcSubpelTileOffset(const OrcPlaneView& picture, int mbX, int mbY) {
  const size_t tilesPerRow = picture.width / kMbSize + 2 * kTileMargin;
  return ((mbY + kTileMargin) * tilesPerRow + (mbX + kTileMargin)) * kTileBytes;
}

constexpr size_t OrcSubpelTilesBytes(const OrcPlaneView& picture) {
  return OrcSubpelTileOffset(picture, -kTileMargin, picture.height / kMbSize + kTileMargin);
}

// Fills one row of tiles. The picture's border is not read, so `picture` may as well be one field of a frame.
void OrcSubpelTilesRow(uint8_t* tiles, const OrcPlaneView& picture, int mbY, OrcSimd simd);

// Predicts `rect` of the macroblock at `mb` from built tiles, to `out` in rows kMbPixelsPitch apart.
void OrcMcQpelLuma(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out);

}  // namespace orcane
