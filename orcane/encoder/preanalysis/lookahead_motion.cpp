/*
 * Finds a whole-sample vector per macroblock and list by trying a few predicted vectors, refining
 * the best and then deciding which lists the macroblock favours. A frame is split into two halves
 * that run as separate jobs, and both end up in Search, which writes one summary per visited
 * macroblock. The predictions come from summaries written earlier in the same scan, so the raster
 * order matters. The means are taken once both halves are done. The zero-vector SADs are a
 * separate pass that writes the map's flags and not its summaries.
 */
#include "orcane/encoder/preanalysis/lookahead_motion.h"

#include <algorithm>

#include "orcane/encoder/preanalysis/measure_kernels.h"
#include "orcane/encoder/preanalysis/square_refine.h"

namespace orcane {
namespace {

constexpr uint32_t kZeroSadWithoutReference = 4096;

// Which macroblocks a pass visits, and where it looks for candidates.
struct Coverage {
  int first;
  int last;
  int step;               // Between the rows and the columns visited.
  int neighbourDistance;  // In macroblocks.
  bool temporal;          // The co-located vector is a candidate.
};

// Left, above, above right and above left; null where there is none.
using Neighbours = std::array<const OrcMbMotionSummary*, 4>;

Neighbours OrcMeLookaheadNeighbours(const OrcMbAnalysisMap& map, const Coverage& coverage, int x, int y) {
  const auto at = [&](bool inPicture, int dx, int dy) -> const OrcMbMotionSummary* {
    const int index = y * map.mbWidth + x + (dy * map.mbWidth + dx) * coverage.neighbourDistance;
    // An index below the start of the range belongs to the other half, which may be writing it at
    // this moment, or lies above the picture. Either way there is no neighbour.
    return inPicture && index >= coverage.first ? &map.summaries[index] : nullptr;
  };
  return {at(x > 0, -1, 0), at(y > 0, 0, -1), at(y > 0 && x < map.mbWidth - 1, 1, -1), at(x > 0 && y > 0, -1, -1)};
}

// The best of the vectors offered for one list; the first of equals.
class Candidates {
 public:
  Candidates(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref) : ctx_(ctx), ref_(ref) { Offer({0, 0}); }

  void Offer(OrcMv mv) {
    // Neighbours often share a vector, and the constructor has already tried zero, so a repeated
    // vector is not measured again.
    if (std::find(tried_.begin(), tried_.begin() + count_, mv) != tried_.begin() + count_) return;
    tried_[count_++] = mv;
    const uint16_t sad = OrcMeSad16x16AtMv(ctx_, ref_, mv);
    if (sad >= bestSad_) return;
    best_ = mv;
    bestSad_ = sad;
  }

  OrcMeRefined Refine() const { return OrcMeSquareRefine(ctx_, ref_, best_, bestSad_); }

 private:
  const OrcMeLookaheadCtx& ctx_;
  const OrcPicturePlanes& ref_;
  std::array<OrcMv, 6> tried_;  // Zero, four neighbours and the co-located one.
  int count_ = 0;
  OrcMv best_{};
  uint16_t bestSad_ = UINT16_MAX;
};

// The vector to refine in one list: the best of zero, the neighbours' vectors and the co-located one.
Candidates OrcMeLookaheadCandidates(const OrcMeLookaheadCtx& ctx, const OrcPicturePlanes& ref, int list,
                                    const Neighbours& neighbours, const OrcMbMotionSummary* colocated) {
  Candidates candidates(ctx, ref);
  for (const OrcMbMotionSummary* neighbour : neighbours) {
    // An index of 0 is what OrcMeLookaheadMb stores for a list it has searched; otherwise the
    // vector means nothing.
    if (neighbour && neighbour->refIdx[list] == 0) candidates.Offer(WholeSamples(neighbour->mv[list]));
  }
  // The picture is taken to lie halfway between its references.
  if (colocated && colocated->refIdx[0] == 0) {
    // The co-located vector spans the whole distance between the two references, so each list gets
    // half of it, in opposite directions: (12, -8) offers (6, -4) to list 0 and (-6, 4) to list 1.
    const int sign = list == 0 ? 1 : -1;
    candidates.Offer(WholeSamples({sign * (colocated->mv[0].x / 2), sign * (colocated->mv[0].y / 2)}));
  }
  return candidates;
}

// A direction qualifies unless another costs less than half as much.
OrcMbMotionDirection OrcMeLookaheadDecide(const OrcMbMotionSummary& summary) {
  // Doubling a cost near the 32-bit maximum must not wrap, hence the 64 bits.
  const uint64_t cost0 = summary.costs[0].cost;
  const uint64_t cost1 = summary.costs[1].cost;
  const bool use0 = cost0 != kNoCost && cost0 <= 2 * cost1;
  const bool use1 = cost1 != kNoCost && cost1 <= 2 * cost0;
  // Costs of 100 and 250 leave only list 0, as 250 exceeds 2 * 100. With 100 and 180 both qualify,
  // and the pair is taken if it costs at most 200. If it costs more, list 1 takes precedence.
  if (use0 && use1 && summary.costs[OrcMbMotionSummary::kBiEntry].cost <= 2 * std::min(cost0, cost1)) {
    return OrcMbMotionDirection::kBi;
  }
  return use1 ? OrcMbMotionDirection::kList1 : use0 ? OrcMbMotionDirection::kList0 : OrcMbMotionDirection::kNone;
}

OrcMbMotionSummary OrcMeLookaheadMb(const OrcMeLookaheadCtx& ctx, const OrcMeLookaheadPass& pass,
                                    const Neighbours& neighbours, const OrcMbMotionSummary* colocated) {
  OrcMbMotionSummary summary;
  for (int list = 0; list < 2; ++list) {
    if (!pass.ref[list]) continue;
    const OrcMeRefined found = OrcMeLookaheadCandidates(ctx, *pass.ref[list], list, neighbours, colocated).Refine();
    summary.refIdx[list] = 0;
    summary.mv[list] = found.mv;
    summary.costs[list] = found.cost;
  }
  if (pass.ref[0] && pass.ref[1]) {
    // The pair is measured once, with the vector that each list found on its own; there is no
    // joint refinement. Its cost carries the vector bits of both lists.
    const uint16_t sad = OrcMeBiSad16x16AtMv(ctx, *pass.ref[0], summary.mv[0], *pass.ref[1], summary.mv[1]);
    const auto bits = static_cast<uint16_t>(summary.costs[0].mvBits + summary.costs[1].mvBits);
    summary.costs[OrcMbMotionSummary::kBiEntry] = {uint32_t{sad} + bits, sad, bits};
  }
  summary.direction = OrcMeLookaheadDecide(summary);
  return summary;
}

void Search(const OrcMeLookaheadPass& pass, const Coverage& coverage, OrcMbAnalysisMap& map) {
  // Halving the co-located vector makes sense only for a picture between two references.
  const bool temporal = coverage.temporal && pass.ref[0] && pass.ref[1] && pass.colocated;
  OrcMeLookaheadCtx ctx = {.kernels = &OrcMeKernelsFor(pass.simd), .rangePel = pass.rangePel, .lambda = pass.lambda};
  for (int y = 0; y < map.mbHeight; y += coverage.step) {
    for (int x = 0; x < map.mbWidth; x += coverage.step) {
      const int index = y * map.mbWidth + x;
      // The range counts macroblocks, not rows, so a half can begin in the middle of a row. In a
      // map of 11 x 9 the second half starts at index 49, which is row 4, column 5, and that
      // macroblock has no left neighbour.
      if (index < coverage.first || index >= coverage.last) continue;
      OrcMeLookaheadCtxLoadMb(ctx, pass.picture->planes, x, y);
      map.summaries[index] = OrcMeLookaheadMb(ctx, pass, OrcMeLookaheadNeighbours(map, coverage, x, y),
                                              temporal ? &pass.colocated->summaries[index] : nullptr);
    }
  }
}

// One of the two halves of a pass.
void OrcMeLookaheadJob(const OrcMeLookaheadPass& pass, int first, int last, OrcMbAnalysisMap& map) {
  // On a sparse grid the summaries at odd rows or columns keep what they held before.
  if (map.sparseGrid) {
    OrcMeLookaheadRowsGrid(pass, first, last, false, map);
  } else {
    OrcMeLookaheadRows(pass, first, last, map);
  }
}

}  // namespace

void OrcMeLookaheadRows(const OrcMeLookaheadPass& pass, int first, int last, OrcMbAnalysisMap& map) {
  Search(pass, {first, last, 1, 1, true}, map);
}

void OrcMeLookaheadRowsGrid(const OrcMeLookaheadPass& pass, int first, int last, bool fullGrid, OrcMbAnalysisMap& map) {
  Search(pass, {first, last, fullGrid ? 1 : 2, 2, false}, map);
}

void OrcMeLookaheadFrame(OrcJobRunner& runner, const OrcMeLookaheadPass& pass, OrcMbAnalysisMap& map) {
  if (!pass.ref[0] && !pass.ref[1]) return;
  const std::array<int, 3> bounds = {0, map.mbCount / 2, map.mbCount};
  runner.OrcJobRunnerRun(2, [&](int half) { OrcMeLookaheadJob(pass, bounds[half], bounds[half + 1], map); });
  OrcMbMotionAverages(map, &pass.picture->preMbStats, true);
}

void OrcMeZeroSadFrame(const OrcPicturePlanes* ref, const OrcPicturePlanes& picture, OrcMbAnalysisMap& map,
                       OrcSimd simd) {
  const OrcPreKernels& kernels = OrcPreKernelsFor(simd);
  // The record advances with the macroblocks in raster order, so the map needs one for each
  // macroblock of the aligned picture.
  OrcMbFlagRecord* record = map.flags.data();
  for (int y = 0; y < picture.alignedHeight; y += kMbSize) {
    for (int x = 0; x < picture.alignedWidth; x += kMbSize, ++record) {
      record->zeroSad = ref ? kernels.sadMb(picture.luma.At(x, y), ref->luma.At(x, y)) : kZeroSadWithoutReference;
    }
  }
}

}  // namespace orcane
