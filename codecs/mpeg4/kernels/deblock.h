// The deblocking filter of ISO/IEC 14496-2 F.3.1, with the rounding that defines this decoder's output. It looks at
// lines of ten samples, x0..x9, with the block edge between x4 and x5.

#pragma once

#include "codecs/mpeg4/kernels/kernels.h"

namespace kestrix::mpeg4 {

inline constexpr int kDeblockLine = 10;
inline constexpr int kFlatStep = 2;         // THR1: the largest difference between neighbours that counts as flat.
inline constexpr int kSmoothFlatSteps = 6;  // THR2: so many of a line's nine steps make it a smooth region.

void DeblockTopEdge(Area block, int qp);
void DeblockLeftEdge(Area block, int qp);
void DeblockTopEdge_SSE2(Area block, int qp);
void DeblockLeftEdge_SSE2(Area block, int qp);

}  // namespace kestrix::mpeg4
