// Self-contained reconstruction of single blocks with flat scaling (H.264 8.5.6, 8.5.11 and 8.5.12), for row-major
// blocks with any stride. Values wrap in 16 bits, and QPs are 0..51. A null block gives OrcErrBadData.

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/status.h"

namespace orcane {

// The only stride that the inverse 4x4 transform accepts: that of a macroblock's residual.
inline constexpr ptrdiff_t kOrcResidualStride = 16;

// Scan position s is at column s % 4 of row s / 4 of `levels`.
void OrcXformInvScan4x4(Block<const int16_t> levels, Block<int16_t> block, bool fieldScan);
void OrcXformDequant4x4InPlace(Block<int16_t> block, int qp);
OrcStatus OrcXformInv4x4InPlace(Block<int16_t> block);

// Those three in turn, with `dc` in place of the dequantised DC. Without `levels` the block's own values are taken.
OrcStatus OrcXformDequantInv4x4Block(Block<int16_t> block, Block<const int16_t> levels, int qp, int16_t dc,
                                     bool fieldScan);

// The same for the 2x2 DC block of a chroma component.
void OrcXformDequantChromaDcInPlace(Block<int16_t> block, int qp);
OrcStatus OrcXformChromaDcInvHadamard(Block<int16_t> block);
OrcStatus OrcXformDequantInvChromaDc(Block<int16_t> out, Block<const int16_t> in, int qp);

}  // namespace orcane
