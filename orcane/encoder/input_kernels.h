// Row kernels that bring other layouts into that of the encoder's pictures. They read and write exactly the pixel
// pairs that they are given, at any alignment.

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"

namespace orcane {

struct OrcInputKernels {
  // Two rows of Cb, Y0, Cr, Y1 become two luma rows and one row of their chroma's rounded means.
  void (*unpackRowPair)(Block<uint8_t> luma, uint8_t* chroma, Block<const uint8_t> packed, int pairs);
  void (*interleaveChroma)(uint8_t* chroma, const uint8_t* cb, const uint8_t* cr, int pairs);
};

extern const OrcInputKernels kOrcInputKernels_C;
extern const OrcInputKernels kOrcInputKernels_SSE2;

inline const OrcInputKernels& OrcInputKernelsFor(OrcSimd simd) {
  return simd == OrcSimd::kSse2 ? kOrcInputKernels_SSE2 : kOrcInputKernels_C;
}

}  // namespace orcane
