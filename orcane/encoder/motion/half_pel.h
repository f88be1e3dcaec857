// The interpolator that fills the half-sample planes and tiles (H.264 8.4.2.2.1).

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

// Where the half samples b, h and j go. Rows are 16-byte aligned.
struct OrcHalfPelTargets {
  Block<uint8_t> horizontal;
  Block<uint8_t> vertical;
  Block<uint8_t> centre;
};

// The rows of `full` that are read above and below the area, and the columns on either side.
inline constexpr int kTapsBefore = 2;
inline constexpr int kTapsAfter = 3;
inline constexpr int kHalfPelSideReach = 8;

// `width` is a multiple of 16.
void OrcSubpelPlanesKernel_C(const OrcHalfPelTargets& out, Block<const uint8_t> full, int width, int rows);
void OrcSubpelPlanesKernel_SSE2(const OrcHalfPelTargets& out, Block<const uint8_t> full, int width, int rows);

inline auto OrcSubpelPlanesKernelFor(OrcSimd simd) {
  return simd == OrcSimd::kSse2 ? OrcSubpelPlanesKernel_SSE2 : OrcSubpelPlanesKernel_C;
}

}  // namespace orcane
