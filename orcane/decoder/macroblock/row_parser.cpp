/*
 * Sorts finished macroblocks by kind, NxN intra, other intra or inter, and gathers what each
 * statistics routine needs.
 */
#include "orcane/decoder/macroblock/row_parser.h"

namespace orcane {

void OrcPicStatsAccumulateMb(OrcPicStats& stats, const OrcMbRecord& mb, int qp, uint32_t bits) {
  // Chroma's pattern sits above the four luma bits: luma 15 with chroma 2 gives 47.
  const OrcMbSummary summary = {mb.IsPcm() ? 0 : mb.cbpLuma | mb.cbpChroma << 4, qp, bits};
  if (mb.IsIntraNxN()) {
    uint8_t modes[16];
    for (int i = 0; i < 16; ++i) modes[i] = mb.intraModes[kOrcLumaCells[i]];
    OrcPicStatsAccumulateIntraNxN(stats, summary, modes);
  } else if (mb.IsIntra()) {
    OrcPicStatsAccumulateIntra16x16(stats, summary, OrcIntra16x16ModeTable[mb.mbTypeInClass]);
  } else {
    OrcPicStatsAccumulateInter(stats, summary, mb.mbClass, mb.mbTypeInClass, *mb.motion);
  }
}

}  // namespace orcane
