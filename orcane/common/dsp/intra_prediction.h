// The intra predictors (H.264 8.3.1.2, 8.3.2.2, 8.3.3 and 8.3.4). They read only the samples that are available.

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

// The samples around a block that may be read. The halves of the left column differ only in MBAFF frames.
inline constexpr unsigned kOrcAvailUpperLeft = 1;
inline constexpr unsigned kOrcAvailLowerLeft = 2;
inline constexpr unsigned kOrcAvailLeft = kOrcAvailUpperLeft | kOrcAvailLowerLeft;
inline constexpr unsigned kOrcAvailTop = 4;
inline constexpr unsigned kOrcAvailTopLeft = 8;
inline constexpr unsigned kOrcAvailTopRight = 16;
inline constexpr unsigned kOrcAvailMiddleLeft = 32;  // of a macroblock: the sample left of line 7

// Intra4x4PredMode and Intra8x8PredMode.
enum OrcIntraMode : uint8_t {
  kOrcIntraVertical,
  kOrcIntraHorizontal,
  kOrcIntraDc,
  kOrcIntraDiagonalDownLeft,
  kOrcIntraDiagonalDownRight,
  kOrcIntraVerticalRight,
  kOrcIntraHorizontalDown,
  kOrcIntraVerticalLeft,
  kOrcIntraHorizontalUp,
  kOrcIntraModeCount
};

enum OrcIntra16x16PredMode : uint8_t { kOrc16x16Vertical, kOrc16x16Horizontal, kOrc16x16Dc, kOrc16x16Plane };
enum OrcIntraChromaPredMode : uint8_t {
  kOrcChromaPredDc,
  kOrcChromaPredHorizontal,
  kOrcChromaPredVertical,
  kOrcChromaPredPlane
};

// The samples that each mode cannot do without.
inline constexpr unsigned kOrcAvailCorner = kOrcAvailLeft | kOrcAvailTop | kOrcAvailTopLeft;
inline constexpr uint8_t kOrcIntraModeNeeds[kOrcIntraModeCount] = {kOrcAvailTop,    kOrcAvailLeft,   0,
                                                                   kOrcAvailTop,    kOrcAvailCorner, kOrcAvailCorner,
                                                                   kOrcAvailCorner, kOrcAvailTop,    kOrcAvailLeft};
inline constexpr uint8_t kOrcIntra16x16ModeNeeds[4] = {kOrcAvailTop, kOrcAvailLeft, 0, kOrcAvailCorner};
inline constexpr uint8_t kOrcIntraChromaModeNeeds[4] = {0, kOrcAvailLeft, kOrcAvailTop, kOrcAvailCorner};

constexpr bool OrcHasAll(unsigned avail, unsigned needs) { return (avail & needs) == needs; }

// The samples around a 4x4 or 8x8 block as one line that runs up the left side, through the corner and along the
// top, with the left end repeated back to element 0 and the right end repeated once. Missing samples are 128.
// It is gathered once and serves every mode.
struct OrcIntraEdge {
  static constexpr int kCorner = 15;  // p[-1, y] is at kCorner - 1 - y, p[x, -1] at kCorner + 1 + x

  alignas(16) uint8_t samples[48];
  unsigned avail;
};

// `at` is the block's place among its reconstructed neighbours; `dst` may be the same block or any other.
struct OrcIntraKernels {
  using Gather = void (*)(OrcIntraEdge& edge, Block<const uint8_t> at, unsigned avail);
  using FromEdge = void (*)(Block<uint8_t> dst, const OrcIntraEdge& edge);
  using FromPicture = void (*)(Block<uint8_t> dst, Block<const uint8_t> at, unsigned avail);

  Gather OrcIntraGatherNeighbours4x4;
  Gather OrcIntraGatherNeighbours8x8;  // with the reference sample filter of 8.3.2.2.1
  FromEdge OrcIntraPred4x4[kOrcIntraModeCount];
  FromEdge OrcIntraPred8x8[kOrcIntraModeCount];
  FromPicture OrcIntraPred16x16[4];
  FromPicture OrcIntraPredChroma[4];  // 8 rows of 8 CbCr pairs
};

extern const OrcIntraKernels kOrcIntraKernelsPortable;
extern const OrcIntraKernels kOrcIntraKernelsSse2;

inline const OrcIntraKernels& OrcIntraKernelsFor(OrcSimd level) {
  return level == OrcSimd::kSse2 ? kOrcIntraKernelsSse2 : kOrcIntraKernelsPortable;
}

}  // namespace orcane
