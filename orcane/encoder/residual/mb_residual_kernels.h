// Residual subtraction and addition on a macroblock's work buffers: planes of 16 luma rows, or of 8 rows of interleaved
// chroma, with 16 samples and 16 residual values to a row and no gap between rows. Every row is 16-byte aligned.

#pragma once

#include <cstdint>

#include "orcane/os/cpu.h"

namespace orcane {

// The plane index of the tables, and its row count.
inline constexpr int kOrcResidualLuma = 0;
inline constexpr int kOrcResidualChroma = 1;
inline constexpr int kOrcResidualRows[2] = {16, 8};

struct OrcMcResidualKernels {
  // residual = source - prediction, which is exact: -255..255.
  using Sub = void (*)(const uint8_t* source, const uint8_t* prediction, int16_t* residual);
  // pixels += residual. The sum wraps in 16 bits and is then clipped to 0..255.
  using Add = void (*)(uint8_t* pixels, const int16_t* residual);

  Sub OrcMcSubResidual[2];  // [plane]
  Add OrcMcAddResidual[2];
};

extern const OrcMcResidualKernels kOrcMcResidualKernels_C;
extern const OrcMcResidualKernels kOrcMcResidualKernels_SSE2;

inline const OrcMcResidualKernels& OrcMcResidualKernelsFor(OrcSimd simd) {
  return simd == OrcSimd::kSse2 ? kOrcMcResidualKernels_SSE2 : kOrcMcResidualKernels_C;
}

}  // namespace orcane
