// The fast family of I_NxN decisions: by SATD, coding only the winner of each block.

#include "orcane/encoder/decision/intra_block_walk.h"

namespace orcane {
namespace {

// The cheapest mode so far; of equal costs the lowest mode.
class BestMode {
 public:
  BestMode(int predictedMode, uint32_t lambda) : predictedMode_(predictedMode), lambda_(lambda) {}

  void Offer(int mode, uint32_t satd) { best_ = std::min(best_, (satd + Charge(mode)) << kModeBits | mode); }

  // Whether a mode could win with no distortion at all.
  bool CanWin(int mode) const { return (Charge(mode) << kModeBits | mode) < best_; }

  OrcIntraChoice Choice() const { return {static_cast<int>(best_ % (1 << kModeBits)), best_ >> kModeBits}; }

 private:
  static constexpr int kModeBits = 4;

  // The predicted mode takes one bit to say, any other four.
  uint32_t Charge(int mode) const { return mode == predictedMode_ ? lambda_ : 4 * lambda_; }

  int predictedMode_;
  uint32_t lambda_;
  uint32_t best_ = kNoCost;
};

// Four trials lie side by side and are measured at once. Predicting from a missing neighbour is harmless, and cheaper
// than asking first.
OrcIntraChoice OrcMdIntra4x4SearchFast(const OrcIntraBlock<4>& block, uint32_t lambda) {
  constexpr int kGroup = 4;
  constexpr int kGroups = DivideRoundingUp<int>(kOrcIntraModeCount, kGroup);
  alignas(16) uint8_t trials[kGroups][4 * kMbPixelsPitch];
  std::memset(trials[kGroups - 1], 0, sizeof trials[0]);
#pragma GCC unroll 9
  for (int mode = 0; mode < kOrcIntraModeCount; ++mode)
    block.Predict(mode, MbBlock(trials[mode / kGroup] + 4 * (mode % kGroup)));

  const auto measure = OrcMeKernelsFor(block.quant.simd).satd4x4Trials;
  const OrcMeCosts<kGroup> satds[kGroups] = {measure(block.source, trials[0]), measure(block.source, trials[1]),
                                             measure(block.source, trials[2])};
  BestMode best(block.predictedMode, lambda);
#pragma GCC unroll 9
  for (int mode = 0; mode < kOrcIntraModeCount; ++mode)
    if (block.Allows(mode)) best.Offer(mode, satds[mode / kGroup][mode % kGroup]);
  return best.Choice();
}

// The predicted mode goes first: in flat areas no other can make up for its longer syntax.
OrcIntraChoice OrcMdIntra8x8SearchFast(const OrcIntraBlock<8>& block, uint32_t lambda) {
  BestMode best(block.predictedMode, lambda);
  const auto measure = [&](int mode) {
    if (!block.Allows(mode) || !best.CanWin(mode)) return;
    alignas(16) uint8_t trial[64];
    block.Predict(mode, {trial, 8});
    best.Offer(mode, OrcMeKernelsFor(block.quant.simd).satdHadamard8x8(block.source, {trial, 8}));
  };
  measure(block.predictedMode);
  for (int mode = 0; mode < kOrcIntraModeCount; ++mode)
    if (mode != block.predictedMode) measure(mode);
  return best.Choice();
}

template <int Size, auto kSearch>
uint32_t DecideFast(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcIntraFastCosts& costs,
                    OrcIntraNxN& out) {
  // No block is free, so a macroblock is given up as soon as the least that the rest can cost takes it past the limit.
  uint32_t blocksLeft = kMbSize * kMbSize / (Size * Size);
  uint32_t total = costs.start;
  const auto hopeless = [&] { return total + blocksLeft * costs.lambda > costs.limit; };
  if (hopeless()) return kIntraAbandoned;

  const bool finished = OrcMdIntraWalk<Size>(site, quant, out, [&](const OrcIntraBlock<Size>& block) {
    const OrcIntraChoice best = kSearch(block, costs.lambda);
    total += best.cost;
    --blocksLeft;
    if (hopeless()) return OrcIntraBlockResult{.abandon = true};
    return OrcIntraBlockResult{best.mode, block.Code(best.mode, block.pixels, block.levels)};
  });
  return finished ? total : kIntraAbandoned;
}

}  // namespace

uint32_t OrcMdIntra4x4MbFast(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcIntraFastCosts& costs,
                             OrcIntraNxN& out) {
  return DecideFast<4, OrcMdIntra4x4SearchFast>(site, quant, costs, out);
}

uint32_t OrcMdIntra8x8MbFast(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcIntraFastCosts& costs,
                             OrcIntraNxN& out) {
  return DecideFast<8, OrcMdIntra8x8SearchFast>(site, quant, costs, out);
}

}  // namespace orcane
