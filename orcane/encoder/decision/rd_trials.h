// The trial encodings of the rate-distortion path. They work at the QP and lambda of `ctx.rd`, and leave the picture
// and the writer alone.
#pragma once

#include "orcane/encoder/decision/rd_path.h"
#include "orcane/encoder/decision/trial.h"
#include "orcane/encoder/preanalysis/activity_map.h"

namespace orcane {

// The default value stands for no result.
struct OrcMdResult {
  int index = kNoCandidate;  // In the candidate list.
  const OrcMbCandidate* candidate = nullptr;
  OrcMdCost cost;
};

struct OrcMdRanking {
  OrcMdResult best;
  OrcMdResult second;

  void Offer(const OrcMdResult& result) {
    if (OrcMdCostLess(result.cost, best.cost)) {
      second = std::exchange(best, result);
    } else if (OrcMdCostLess(result.cost, second.cost)) {
      second = result;
    }
  }
};

inline const OrcMdCandidateList& OrcMdInterList(const OrcMbEncContext& ctx) {
  return ctx.IsB() ? ctx.rd->lists.b : ctx.rd->lists.p;
}

// The real bits and the squared error of a complete candidate.
inline OrcMdCost OrcMdMeasure(const OrcMbEncContext& ctx, const OrcMbCandidate& candidate) {
  return OrcMdCostCompute(*ctx.kernels, ctx.rd->lambda, OrcMdMbBits(ctx, candidate), ctx.mb.source, candidate.pixels);
}

// At a coarse QP a skip's error would otherwise weigh next to nothing against the bits that it saves.
void OrcMdCostScaleSkip(OrcMdCost& cost);

// Charges a candidate for `count` units of decoding work. The trials count none, so they leave it out.
void OrcMdCostAddPenalty(uint32_t count, double weight, OrcMdCost& cost);

// Skip, and B_Direct_16x16 unless the skip is `forced`.
OrcMdRanking OrcMdSkipTrial(OrcMbEncContext& ctx, bool forced);

// After OrcMdSkipTrial: the best of `seed` and the types whose motion is searched. There may be none.
OrcMdResult OrcMdInterTrials(OrcMbEncContext& ctx, const OrcMdResult& seed);

// Each candidate by its estimated cost, and the winner by a trial encoding. There is always a result.
OrcMdResult OrcMdIntraTrials(OrcMbEncContext& ctx);

// Each candidate by a trial encoding. There is always a result.
OrcMdResult OrcMdIntraTrialsFull(OrcMbEncContext& ctx);

// Of the intra candidates that are `valid`, one bit for each place in a full list, those that suit a macroblock's
// class.
unsigned OrcMdIntraHintRestrict(unsigned valid, OrcMbActivity hint);

}  // namespace orcane
