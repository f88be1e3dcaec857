// The filters for one edge of a macroblock (H.264 8.7.2.3 and 8.7.2.4).

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

enum OrcEdgeDirection { kOrcVerticalEdge = 0, kOrcHorizontalEdge = 1 };

// Chroma has a value for each component: alpha and beta hold Cb's in the low byte and Cr's in the high one, and
// tc0[1] is Cr's. Luma uses the low bytes and tc0[0].
struct OrcEdgeLimits {
  uint32_t alpha;
  uint32_t beta;
  uint32_t tc0[2];  // a signed byte for each segment, from the low end; -1 where bS is 0
};

// `edge` points at the first sample q0. A luma edge has 16 lines, a chroma edge 8 of each component.
struct OrcDeblockKernels {
  using Filter = void (*)(Block<uint8_t> edge, const OrcEdgeLimits& limits);

  Filter luma[2][2];  // [direction][bS is 4]
  Filter chroma[2][2];
};

extern const OrcDeblockKernels kOrcDeblockKernelsPortable;
extern const OrcDeblockKernels kOrcDeblockKernelsSse2;

// Vertical edges of half the length, for the left edges of MBAFF macroblocks. The horizontal entries are null.
extern const OrcDeblockKernels kOrcDeblockHalfEdgeKernels;

inline const OrcDeblockKernels& OrcDeblockKernelsFor(OrcSimd level) {
  return level == OrcSimd::kSse2 ? kOrcDeblockKernelsSse2 : kOrcDeblockKernelsPortable;
}

}  // namespace orcane
