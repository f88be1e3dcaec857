/*
 * Portable row kernels, which also finish the remainders that the SSE2 kernels leave.
 */
#include "orcane/encoder/input_kernels.h"

namespace orcane {
namespace {

void UnpackRowPair(Block<uint8_t> luma, uint8_t* chroma, Block<const uint8_t> packed, int pairs) {
  for (int x = 0; x < 2 * pairs; ++x) {
    // Byte 2 * x is Cb for even x and Cr for odd x, so the output is already interleaved; 10 and
    // 11 average to 11.
    chroma[x] = static_cast<uint8_t>((packed(2 * x, 0) + packed(2 * x, 1) + 1) >> 1);
    luma(x, 0) = packed(2 * x + 1, 0);
    luma(x, 1) = packed(2 * x + 1, 1);
  }
}

void InterleaveChroma(uint8_t* chroma, const uint8_t* cb, const uint8_t* cr, int pairs) {
  for (int x = 0; x < pairs; ++x) {
    chroma[2 * x] = cb[x];
    chroma[2 * x + 1] = cr[x];
  }
}

}  // namespace

const OrcInputKernels kOrcInputKernels_C = {UnpackRowPair, InterleaveChroma};

}  // namespace orcane
