// The steps of a trial encoding, which both decision paths share, and the commit of the trial that wins.
//
// A candidate is complete, and can be priced by the writer or committed, after one of these sequences:
//   skip:    OrcMvpDeriveMb, OrcMdPredictInter, OrcMdSkipSyntax
//   direct:  OrcMvpDeriveMb, OrcMdPredictInter, OrcMdDirectSyntax, OrcMdReconInter
//   inter:   a search, OrcMdPredictInter, OrcMdInterSyntax, OrcMdReconInter
//   intra:   a prediction of the chroma, OrcMdIntraChromaEncode, then OrcMdIntra16x16Encode or OrcMdIntraModeSyntax
#pragma once

#include "orcane/common/transform_tables.h"
#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

// Which kinds of macroblock the current one may become.
struct OrcMdTrialPlan {
  bool tryIntra = false;
  bool tryInter = false;
  bool forcedIntra = false;  // By the refresh.
  bool skipOnly = false;     // A skip is taken untested; only where there is none are other inter types tried.
};

OrcMdTrialPlan OrcMdPlanTrials(const OrcMbEncContext& ctx);

// `qp`, doubled once the picture has outgrown its limit.
int OrcMdGuardedQp(const OrcMbEncContext& ctx, int qp);

inline OrcPlaneView OrcMdPlaceInPicture(const OrcMbEncContext& ctx) {
  return ctx.slice.picture->planes.Frame().Macroblock(ctx.mb.mbX, ctx.mb.mbY);
}

inline OrcQuantSettings OrcMdQuant(const OrcMbEncContext& ctx, int qp) {
  OrcQuantSettings quant = ctx.quant;
  quant.qp = qp;
  quant.chromaQp = OrcQuantChromaQp(qp, ctx.slice.pps->chroma_qp_index_offset);
  return quant;
}

// Inter macroblocks.

// The motion of P_Skip, or of B_Skip and the direct types. False where temporal direct prediction cannot be used.
bool OrcMvpDeriveMb(const OrcMbEncContext& ctx, OrcPartMotion& motion);

// Whether a skip with that motion stays inside the slice's band, if it has one.
bool OrcMdSkipInsideBand(const OrcMbEncContext& ctx, const OrcPartMotion& motion);

// The prediction of the candidate's motion. With `lumaReady` its pixels hold the luma already, and only the chroma is
// formed.
void OrcMdPredictInter(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, bool lumaReady = false);
// The luma alone, for a test that may be decided before it looks at the chroma.
void OrcMdPredictInterLuma(const OrcMbEncContext& ctx, OrcMbCandidate& candidate);

void OrcMdSkipSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate);
void OrcMdDirectSyntax(OrcMbCandidate& candidate);
// The types, reference indices and vector differences that make a decoder derive the candidate's motion.
void OrcMdInterSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, unsigned directQuadrants);

// Codes the residual of the prediction. The 8x8 transform needs partitions of 8x8 and more.
void OrcMdReconInter(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int qp, bool transform8x8);

// Intra macroblocks.

OrcIntraSite OrcMdIntraSite(const OrcMbEncContext& ctx);

// The candidate's chroma holds the prediction of `mode`, except in a monochrome picture.
void OrcMdIntraChromaEncode(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int mode, int qp);
// Its luma holds the prediction of `mode`.
void OrcMdIntra16x16Encode(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int mode, int qp);
// Takes over a luma that was coded block by block.
void OrcMdIntraModeSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, const OrcIntraNxN& luma,
                          bool transform8x8, int qp);

// Costs.

OrcMdCost OrcMdCostCompute(const OrcMeKernels& kernels, double lambda, uint32_t bits, const OrcMbPixels& a,
                           const OrcMbPixels& b);

// The bits of a complete candidate as the slice's next macroblock, with the skip syntax in front of it.
uint32_t OrcMdMbBits(const OrcMbEncContext& ctx, const OrcMbCandidate& candidate);

// Makes a complete candidate the macroblock: its samples and motion go into the picture, it becomes the neighbour of
// those that follow, and the analysis map learns the decision and the two costs that it lay between.
const OrcMbSyntax& OrcMdCommitCandidate(OrcMbEncContext& ctx, const OrcMbCandidate& candidate,
                                        const OrcMdCost& intraCost, const OrcMdCost& interCost);

}  // namespace orcane
