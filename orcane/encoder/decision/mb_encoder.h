// The macroblock encoder: decides how each macroblock of a slice is coded, and puts its reconstruction and motion into
// the picture. Writing and deblocking are left to the caller.
#pragma once

#include "orcane/common/direct_prediction.h"
#include "orcane/encoder/bitstream/coded_mb.h"
#include "orcane/encoder/cost.h"
#include "orcane/encoder/decision/candidate_list.h"
#include "orcane/encoder/decision/intra_decision.h"
#include "orcane/encoder/decision/slice.h"
#include "orcane/encoder/search/fast_search.h"

namespace orcane {

// One trial encoding of a macroblock. See trial.h for the steps that fill it.
struct OrcMbCandidate {
  OrcMbSyntax coded;
  OrcPartMotion motion;  // Not read for an intra macroblock.
  OrcMbPixels pixels;    // The prediction, and once the residual is coded the reconstruction.
  OrcMdCost cost;
};

struct OrcMdRdState;

// The working state of one thread. It points into itself, so it stays where it was set up.
struct OrcMbEncContext {
  OrcMbEncContext();
  ~OrcMbEncContext();
  OrcMbEncContext(const OrcMbEncContext&) = delete;

  // Per thread.
  const OrcEncoderSettings* settings = nullptr;
  const OrcMeKernels* kernels = nullptr;
  OrcMdTools tools;
  std::unique_ptr<OrcMdRdState> rd;  // Null on the fast path.
  OrcMbRows rows;
  // Of the B macroblocks in the last two rows that the fast path did not search.
  OrcBuffer<OrcMbPixels> skippedSources;

  // Per slice.
  OrcMdSlice slice;
  OrcSliceType sliceType = kSliceI;
  OrcMeSlice search;
  OrcMbReferences references;
  OrcDirectPredictor directPredictor;
  OrcQuantSettings quant;  // Without the QPs.
  OrcMdSliceCounters counters;

  // Per macroblock.
  OrcMeMb mb;
  int previousQp = 0;
  OrcMbCandidate intra;
  OrcMbCandidate inter;
  OrcMeFastSearch fastSearch;

  bool IsB() const { return sliceType == kSliceB; }
  const OrcMdInterTools& InterTools() const { return IsB() ? tools.b : tools.p; }
};

// For the rate-distortion path. `settings` must outlive the context. OrcErrParam for switches that contradict each
// other.
[[nodiscard]] OrcStatus OrcMdThreadInit(OrcMbEncContext& ctx, const OrcEncoderSettings& settings);
// For the fast path, with the same terms.
[[nodiscard]] OrcStatus OrcMdThreadInitFast(OrcMbEncContext& ctx, const OrcEncoderSettings& settings);

// The picture's motion store has been begun.
[[nodiscard]] OrcStatus OrcMdSliceInit(OrcMbEncContext& ctx, const OrcMdSlice& slice);

// Codes the slice's next macroblock, at `qp` unless the refresh or the size guard says otherwise. The result is valid
// until the next call; its `qp` is the next macroblock's `previousQp`.
const OrcMbSyntax& OrcMdEncodeMb(OrcMbEncContext& ctx, int address, int qp, int previousQp);

}  // namespace orcane
