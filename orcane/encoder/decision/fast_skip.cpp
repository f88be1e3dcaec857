/*
 * Tests whether a macroblock can go without its residual, by quantising the residual and scoring
 * the levels that remain. Two verdicts start out true and can only be withdrawn: a strict one for
 * a plain skip, and a looser one, widened by the bias, for taking the motion without further
 * search. Luma is scored first, and chroma is predicted and scored only while one of the verdicts
 * still stands.
 */
#include "orcane/encoder/decision/fast_skip.h"

#include <cstdlib>

#include "orcane/encoder/decision/trial.h"

namespace orcane {
namespace {

constexpr int kMaxScaledSkipQp = 26;

// The scores that a skip may drop.
constexpr int kLumaScoreLimit = 5;
constexpr int kChromaScoreLimit = 6;

// Sums up the levels of one colour component and keeps the verdict in step.
class LevelScore {
 public:
  LevelScore(OrcMdSkipVerdict& verdict, int limit, int bias) : verdict_(verdict), limit_(limit), bias_(bias) {}

  // The blocks of `levels` that `coded` names, each from scan position `first` on. False once nothing is left to lose.
  bool AddBlocks(const int16_t* levels, unsigned coded, int first) {
    for (; coded != 0; coded &= coded - 1) {
      AddBlock(levels + 16 * std::countr_zero(coded), first);
      // The largest level and the score run on over all blocks of the component, so many small
      // blocks can fail together. With a bias of 9, luma passes the looser test with levels up to
      // 4 and a score up to 5 * 9 / 3 + 5 = 20.
      verdict_.possible &= largest_ <= 1 && score_ <= limit_;
      verdict_.biased &= largest_ <= bias_ / 3 + 1 && score_ <= limit_ * bias_ / 3 + limit_;
      if (!verdict_.possible && !verdict_.biased) return false;
    }
    return true;
  }

 private:
  void AddBlock(const int16_t* levels, int first) {
    int zeros = 0;
    for (int i = first; i < 16; ++i) {
      const int magnitude = std::abs(levels[i]);
      largest_ = std::max(largest_, magnitude);
      // A level is priced by the run of zeros before it in scan order: 1, 0, 0, 1 adds the entries
      // for runs of 0 and 2. Zeros after the last level cost nothing.
      score_ += magnitude != 0 ? OrcCoeffCostTable[zeros] : 0;
      zeros = magnitude != 0 ? 0 : zeros + 1;
    }
  }

  OrcMdSkipVerdict& verdict_;
  int limit_;
  int bias_;
  int score_ = 0;
  int largest_ = 0;
};

struct SkipResidual {
  const OrcMbPixels& source;
  const OrcMbPixels& prediction;
  OrcQuantSettings quant;
};

bool OrcMdFastLumaSkipScore(const SkipResidual& residual, int bias, OrcMdSkipVerdict& verdict) {
  LevelScore score(verdict, kLumaScoreLimit, bias);
  alignas(16) int16_t levels[64];
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const unsigned coded =
        OrcXformInterLumaQuadrant(residual.source, residual.prediction, quadrant, residual.quant, levels);
    if (!score.AddBlocks(levels, coded, 0)) return false;
  }
  return true;
}

void OrcMdFastChromaSkipScore(const SkipResidual& residual, int bias, OrcMdSkipVerdict& verdict) {
  OrcChromaLevels levels;
  if (OrcXformChromaFwdQuant(residual.source, residual.prediction, residual.quant, levels) == 0) return;
  for (const int dc : levels.dc) {
    // The DC levels lie outside the score: a plain skip tolerates none, a biased one up to a third
    // of the bias.
    verdict.possible &= dc == 0;
    verdict.biased &= std::abs(dc) <= bias / 3;
  }
  for (int component = 0; component < 2; ++component) {
    LevelScore score(verdict, kChromaScoreLimit, bias);
    // Each component has its own four bits of the mask and 64 levels, and starts at position 1
    // because the DC was judged above.
    if (!score.AddBlocks(levels.ac + 64 * component, levels.coded >> 4 * component & 15, 1)) return;
  }
}

}  // namespace

OrcMdSkipVerdict OrcMdFastSkipTest(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int qp, int bias,
                                   bool chromaReady) {
  if (ctx.tools.scaleSkip) qp = std::min(qp, kMaxScaledSkipQp);
  // The bias also makes the quantiser finer, so more levels survive to be scored. With scaling on,
  // a QP of 30 and a bias of 9 give 26 - 6 = 20.
  SkipResidual residual{ctx.mb.source, candidate.pixels, OrcMdQuant(ctx, std::max(qp - 2 * bias / 3, 0))};
  residual.quant.fieldScan = false;  // The score limits are those of the zig-zag scan.
  OrcMdSkipVerdict verdict{.possible = true, .biased = bias != 0};
  if (!OrcMdFastLumaSkipScore(residual, bias, verdict)) return verdict;
  // The luma must already be in the candidate's pixels, so only the chroma is predicted here.
  if (!chromaReady) OrcMdPredictInter(ctx, candidate, true);
  OrcMdFastChromaSkipScore(residual, bias, verdict);
  return verdict;
}

}  // namespace orcane
