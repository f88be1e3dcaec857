// Which samples around a block intra prediction may use, and the prediction of intra modes (H.264 8.3).

#pragma once

#include <algorithm>

#include "orcane/common/dsp/intra_prediction.h"
#include "orcane/common/mb_context.h"

namespace orcane {

// The neighbours of the macroblock that intra prediction may read, as kOrcAvail bits.
template <bool kMbaff = false>
inline unsigned OrcMbIntraAvail(const OrcMbContext& context, bool constrainedIntraPred) {
  const auto bitsIf = [&](const OrcMbRecord* mb, unsigned bits) {
    return (constrainedIntraPred ? mb->IsIntra() : mb->IsAvailable()) ? bits : 0;
  };
  const unsigned above = bitsIf(context.mbB, kOrcAvailTop) | bitsIf(context.mbC, kOrcAvailTopRight) |
                         bitsIf(context.mbD, kOrcAvailTopLeft);
  if (!kMbaff) return above | bitsIf(context.mbA, kOrcAvailLeft | kOrcAvailMiddleLeft);

  // Beside a field pair the lines of a frame macroblock alternate between the two left macroblocks.
  const auto half = [&](int y, unsigned bit) {
    return bitsIf(context.left[y].mb, bit) & bitsIf(context.aboveLeft[y + 1].mb, bit);
  };
  return above | half(0, kOrcAvailUpperLeft) | half(2, kOrcAvailLowerLeft) |
         bitsIf(context.aboveLeft[2].mb, kOrcAvailMiddleLeft);
}

// The same for the square of `size` (1 or 2) blocks at block (x, y), from the macroblock's bits.
constexpr unsigned OrcIntraBlockAvail(unsigned mbAvail, int x, int y, int size) {
  const bool left = x > 0 || mbAvail & (y < 2 ? kOrcAvailUpperLeft : kOrcAvailLowerLeft);
  const bool top = y > 0 || mbAvail & kOrcAvailTop;
  const bool cornerAtLeftEdge = y == 0 ? mbAvail & kOrcAvailTopLeft : y == 2 ? mbAvail & kOrcAvailMiddleLeft : left;
  const bool topLeft = x > 0 ? top : cornerAtLeftEdge;
  const bool topRight = x + size == 4 ? y == 0 && mbAvail & kOrcAvailTopRight
                                      : top && (y == 0 || OrcBlockIndex(x + size, y - 1) < OrcBlockIndex(x, y));
  return left * kOrcAvailLeft | top * kOrcAvailTop | topLeft * kOrcAvailTopLeft | topRight * kOrcAvailTopRight;
}

// Fills the border of `mb.intraModes`, with -1 where the predicted mode falls back to DC.
template <bool kMbaff = false>
inline void OrcMbLoadIntraModes(const OrcMbContext& context, bool constrainedIntraPred, OrcMbRecord& mb) {
  const auto modeOf = [&](const OrcMbRecord& neighbour, int x, int y) -> int8_t {
    if (neighbour.IsIntraNxN()) return neighbour.intraModes[OrcLumaCell(x, y)];
    return (constrainedIntraPred ? neighbour.IsIntra() : neighbour.IsAvailable()) ? kOrcIntraDc : -1;
  };
  for (int i = 0; i < 4; ++i) {
    const OrcNeighbourRow left = context.Left<kMbaff>(i);
    mb.intraModes[OrcLumaCell(-1, i)] = modeOf(*left.mb, 3, left.row);
    mb.intraModes[OrcLumaCell(i, -1)] = modeOf(*context.mbB, i, 3);
  }
}

// predIntra4x4PredMode, or predIntra8x8PredMode for the first cell of an 8x8 block.
inline int OrcIntraPredictedMode(const OrcMbRecord& mb, int cell) {
  const int mode = std::min(mb.intraModes[cell - 1], mb.intraModes[cell - kOrcCellRow]);
  return mode < 0 ? kOrcIntraDc : mode;
}

}  // namespace orcane
