// The two passes of the deblocking filter over the macroblocks of one row, for the drivers in deblock.cpp.

#pragma once

#include "orcane/common/deblock.h"

namespace orcane {

// Columns first .. end - 1 of a row of macroblocks, or of pairs in an MBAFF frame.
struct OrcDeblockSpan {
  int row;
  int first;
  int end;
};

// The row of the macroblock above one of an MBAFF frame (H.264 Table 6-4), or a negative number at the top of the
// picture. A frame macroblock below a field pair meets both of its macroblocks; this is the top one.
inline int OrcDeblockRowAbove(const OrcDeblockCtx& ctx, int mbX, int mbY) {
  const bool field = ctx.Mb(mbX, mbY).fieldMb;
  if (mbY & 1) return field ? mbY - 2 : mbY - 1;
  return mbY > 0 && ctx.Mb(mbX, mbY - 1).fieldMb ? mbY - 2 : mbY - 1;
}

// Fills the span's records (8.7.2.1). It reads the row above.
void OrcDeblockComputeBs(OrcDeblockCtx& ctx, OrcDeblockSpan span);

// Filters the span in `luma` and `chroma` (which may be null), given at the first sample of its row.
void OrcDeblockFilterSpan(const OrcDeblockCtx& ctx, OrcDeblockSpan span, Block<uint8_t> luma, Block<uint8_t> chroma);

}  // namespace orcane
