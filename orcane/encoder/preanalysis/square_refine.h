// The whole-sample search of one 16x16 macroblock with a square of eight points whose size halves down to one sample.
#pragma once

#include <cstdint>

#include "orcane/common/planes.h"
#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/mb_pixels.h"
#include "orcane/encoder/preanalysis/analysis_map.h"

namespace orcane {

struct OrcRefPlanes;

// The macroblock being searched. References must have their borders filled; then any vector is safe.
struct OrcMeLookaheadCtx {
  const OrcMeKernels* kernels = &kMeKernelsPortable;
  int rangePel = 16;    // Bounds each component of the vectors tried.
  uint32_t lambda = 0;  // The weight of a vector bit, 16.16.
  OrcPoint position{};  // Of the top-left sample.
  alignas(16) uint8_t src[kMbSize * kMbPixelsPitch];
};

struct OrcMeRefined {
  OrcMv mv;
  OrcMbMotionCost cost;
};

void OrcMeLookaheadCtxLoadMb(OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& picture, int mbX, int mbY);

constexpr OrcMv WholeSamples(OrcMv mv) { return {mv.x & ~3, mv.y & ~3}; }

// Both at the whole-sample parts of the vectors, which is all that a picture without sub-sample planes can offer.
uint16_t OrcMeSad16x16AtMv(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, OrcMv mv);
uint16_t OrcMeBiSad16x16AtMv(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref0, OrcMv mv0,
                             const OrcPicturePlanes& ref1, OrcMv mv1);

// At the quarter-sample prediction, from a reference whose sub-sample planes are built.
uint16_t OrcMeSad16x16AtMv(const OrcMeLookaheadCtx& ctx, const OrcRefPlanes& ref, OrcMv mv);

// `startSad` stands for the start rounded down to whole samples. Vector bits are counted from the start as given.
OrcMeRefined OrcMeSquareRefine(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, OrcMv start,
                               uint16_t startSad);

}  // namespace orcane
