// Where the searches of the normal path begin, and how much of their window they visit.

#include <cstdlib>

#include "orcane/common/mv_prediction.h"
#include "orcane/encoder/preanalysis/square_refine.h"
#include "orcane/encoder/search/search_mb.h"

namespace orcane {
namespace {

struct Start {
  OrcMv mv;
  bool searchedAgain = false;
};

// The predictor, the look-ahead's vector, or a new look-ahead from the predictor, which then replaces the summary's.
Start StartByAnalysis(const OrcMeSearchRecord& state, int list, OrcMv predictor, int range) {
  constexpr int kNear = 8;  // Quarter samples.
  constexpr int kAbsurd = 4000;
  constexpr uint32_t kMaxRange = 64;

  OrcMbMotionSummary& summary = state.analysis->summaries[state.mb->address];
  const bool known = OrcMeLookaheadRefUsed(summary.refIdx[list]);
  const OrcMv found = summary.mv[list];
  if (known && !summary.Uses(list)) return {predictor};
  if (known && (summary.refIdx[list] != 0 || AreWithin(predictor, found, kNear))) return {found};

  OrcMeLookaheadCtx lookahead = {
      .kernels = state.kernels,
      .rangePel = static_cast<int>(std::min(static_cast<uint32_t>(state.mvLimit / 4 - range), kMaxRange)),
      .lambda = state.lambda,
      .position = state.mb->Origin()};
  std::ranges::copy(state.mb->source.luma, lookahead.src);
  const uint16_t startSad = OrcMeSad16x16AtMv(lookahead, state.Planes(list, 0), predictor);
  if (known && AreWithin(predictor, found, kAbsurd) &&
      startSad >= summary.costs[list].sad + state.VectorCost(predictor, found, state.slice->refCount[list])) {
    return {found};
  }

  const OrcMeRefined refined = OrcMeSquareRefine(lookahead, *state.firstReferences[list], predictor, startSad);
  summary.refIdx[list] = 0;
  summary.mv[list] = refined.mv;
  summary.costs[list] = refined.cost;
  return {refined.mv, true};
}

// Moves a P macroblock's window into its band; where it does not fit, the upper edge holds.
OrcMv IntoBand(const OrcMeSearchRecord& state, OrcMv mv, int range) {
  const OrcMvRange rows = state.slice->band->Vectors(state.mb->mbY, !state.fullSampleOnly);
  return {mv.x, std::max(std::min(mv.y & ~3, rows.max.y - 4 * (range + 1)), rows.min.y + 4 * range)};
}

// All eight neighbours lie in the slice, so that no other thread writes their summaries.
bool IsInterior(const OrcMeSearchRecord& state) {
  const int width = state.slice->mbWidth;
  return state.mb->address > state.slice->firstMb + width && state.mb->address < state.endMb - width - 1;
}

// Whether the macroblocks around an interior one move as it does.
bool IsCoherent(const OrcMeSearchRecord& state, int list) {
  const OrcMbAnalysisMap& map = *state.analysis;
  const int tolerance = map.mbCount > 1200 ? 16 : map.mbCount > 396 ? 8 : map.mbCount > 99 ? 4 : 0;
  const OrcMbMotionSummary* own = &map.summaries[state.mb->address];
  return own->Uses(list) && std::ranges::all_of(OrcMeSquareOffsets(1), [&](OrcMv offset) {
           const int x = state.mb->mbX + offset.x;
           if (x < 0 || x >= map.mbWidth) return true;
           return AreWithin(own[offset.y * map.mbWidth + offset.x].mv[list], own->mv[list], tolerance);
         });
}

}  // namespace

std::array<OrcMeCentre, 2> OrcMeSearchCentres(const OrcMeSearchRecord& state, const OrcMeSearchWindow& window,
                                              bool useAnalysis) {
  const OrcMeSlice& slice = *state.slice;
  const OrcMbMotionSummary& summary = state.analysis->summaries[state.mb->address];
  const bool mayNarrow = !slice.band && IsInterior(state);
  std::array<OrcMeCentre, 2> centres;
  std::array<bool, 2> coherent{};
  for (int list = 0; list < slice.ListCount(); ++list) {
    Start start = {OrcMvPredMedian(OrcMvMbNeighbours(*state.mb, list), 0)};
    if (useAnalysis) {
      start = StartByAnalysis(state, list, start.mv, window.range);
      centres[list].ref = std::min<int>(summary.refIdx[list], slice.refCount[list] - 1);
    }
    const OrcMv mv = state.allowed.Clamp(slice.band && !slice.isB ? IntoBand(state, start.mv, window.range) : start.mv);
    centres[list].mv = {mv.x / 4 * 4, mv.y / 4 * 4};
    coherent[list] = mayNarrow && !start.searchedAgain && IsCoherent(state, list);
  }

  // A list that the look-ahead has passed over is narrowed along with the one that it chose.
  for (int list = 0; list < 2; ++list) {
    const bool narrow = coherent[summary.Uses(list) ? list : 1 - list];
    centres[list].points = narrow ? std::min(kFirstRingPoints, window.points.size()) : window.points.size();
  }
  return centres;
}

}  // namespace orcane
