// Global motion compensation (ISO/IEC 14496-2 7.8.4 to 7.8.7): an S-VOP is predicted by warping the reference with a
// model that up to four points define. Positions are in units of 1 / s sample of their own plane.

#pragma once

#include "codecs/mpeg4/headers.h"
#include "codecs/mpeg4/macroblock.h"

namespace kestrix::mpeg4 {

struct WarpPoint {
  int64_t x;
  int64_t y;

  bool operator==(const WarpPoint&) const = default;
};

struct MPEG4GMCParams {
  // Of the perspective model: perX * x + perY * y + constant.
  struct LinearForm {
    double At(double x, double y, double weight) const { return perX * x + perY * y + constant * weight; }

    double perX;
    double perY;
    double constant;
  };

  int points;
  int warpScale;  // s: 2, 4, 8 or 16.
  int warpScaleLog2;
  WarpPoint origin;  // Where the top-left corner goes.

  // Two and three points: how far a position moves per sample, with warpShift more bits.
  WarpPoint perX;
  WarpPoint perY;
  int warpShift;

  // Four points.
  LinearForm numeratorX;
  LinearForm numeratorY;
  LinearForm denominator;
};

// The positions of a square's samples, row by row.
template <int kSize>
using WarpPositions = std::array<WarpPoint, kSize * kSize>;

MPEG4GMCParams MPEG4Core_SetupGMC(const VideoObjectLayer& layer, const Trajectories& trajectories);

WarpPositions<kMbSize> MPEG4Core_WarpPositionsLuma(const MPEG4GMCParams& params, int mbX, int mbY);
WarpPositions<kBlockSize> MPEG4Core_WarpPositionsChroma(const MPEG4GMCParams& params, int mbX, int mbY);

// A macroblock's mean displacement in half or quarter samples, which its neighbours' vectors are predicted from.
WarpPoint MPEG4Core_GMCAverageVector(const MPEG4GMCParams& params, const WarpPositions<kMbSize>& positions, int mbX,
                                     int mbY, bool quarterSample);

// Interpolates bilinearly; a position outside the reference takes its nearest edge. kSize is 8 or 16.
template <int kSize>
void MPEG4Core_WarpBlock(Area destination, const MPEG4Plane& reference, const MPEG4GMCParams& params,
                         const WarpPositions<kSize>& positions, int rounding);

}  // namespace kestrix::mpeg4
