// The estimating and the measuring family of I_NxN decisions, which code every mode that they try.

#include "orcane/encoder/bitstream/bit_estimate.h"
#include "orcane/encoder/decision/intra_block_walk.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

// What a mode other than the predicted one takes in addition.
constexpr uint32_t kRemainingModeBits = 3;

// With every neighbour there, a 4x4 block tries these, and then the two directions next to the best of them.
constexpr OrcIntraMode kMainModes[] = {kOrcIntraDc, kOrcIntraVertical, kOrcIntraHorizontal, kOrcIntraDiagonalDownLeft,
                                       kOrcIntraDiagonalDownRight};
constexpr OrcIntraMode kAdjacentModes[][2] = {{kOrcIntraVerticalRight, kOrcIntraVerticalLeft},
                                              {kOrcIntraHorizontalDown, kOrcIntraHorizontalUp},
                                              {},  // DC has no direction
                                              {kOrcIntraVerticalLeft, kOrcIntraHorizontalUp},
                                              {kOrcIntraVerticalRight, kOrcIntraHorizontalDown}};

uint32_t FixedLambda(double lambda) { return OrcRcTruncate<uint32_t>(OrcRcRound1024(lambda * 65536) + 0.5); }

// The estimates take the distortion as the error of the coded residual before the clipping; the judge of the measuring
// family takes it between the source and the reconstruction.
enum class Distortion { kResidual, kReconstruction };

template <int Size>
void OrcMdIntraTrial(const OrcIntraBlock<Size>& block, int mode, OrcMdIntraSlot<Size>& slot, Distortion distortion) {
  const Block<uint8_t> pixels = {slot.pixels, Size};
  slot.mode = mode;
  if (distortion == Distortion::kResidual) {
    slot.coded = block.Code(mode, pixels, slot.levels, &slot.distortion);
    return;
  }
  slot.coded = block.Code(mode, pixels, slot.levels);
  slot.distortion = OrcMeKernelsFor(block.quant.simd).shape[block.kShape].ssd(block.source, pixels);
}

// An 8x8 block is counted as the four interleaved 4x4 blocks that CAVLC makes of it, each with one more bit.
template <int Size>
OrcMdCost OrcMdIntraCost(const OrcMdIntraSlot<Size>& slot, int predictedMode, uint32_t lambda16) {
  constexpr int kGroups = Size * Size / 16;
  uint32_t bits = slot.mode == predictedMode ? 0 : kRemainingModeBits;
  for (int group = 0; group < kGroups; ++group) {
    alignas(16) int16_t levels[16];
    for (int i = 0; i < 16; ++i) levels[i] = slot.levels[group + kGroups * i];
    bits += 1 + OrcBitsEstimateBlock(levels, 16);
  }
  return {bits, slot.distortion, slot.distortion + static_cast<uint32_t>(uint64_t{bits} * lambda16 >> 16)};
}

template <int Size>
OrcIntraBlockResult OrcMdIntraStoreBlock(const OrcIntraBlock<Size>& block, const OrcMdIntraSlot<Size>& slot) {
  for (int y = 0; y < Size; ++y) std::memcpy(block.pixels.Row(y), slot.pixels + Size * y, Size);
  std::memcpy(block.levels, slot.levels, sizeof slot.levels);
  return {slot.mode, slot.coded};
}

// The trial with the lowest estimate so far, the first of equal ones, in one of two slots; the other takes the next.
// The slots lie outside, so that what a trial writes into them cannot be taken to change the two pointers.
template <int Size>
class EstimatedBest {
 public:
  EstimatedBest(const OrcIntraBlock<Size>& block, uint32_t lambda16, OrcMdIntraSlot<Size> (&slots)[2])
      : block_(block), lambda16_(lambda16), best_(&slots[0]), spare_(&slots[1]) {}

  void Offer(int mode) {
    OrcMdIntraTrial(block_, mode, *spare_, Distortion::kResidual);
    const OrcMdCost estimate = OrcMdIntraCost(*spare_, block_.predictedMode, lambda16_);
    if (!OrcMdCostLess(estimate, cost_)) return;
    cost_ = estimate;
    std::swap(best_, spare_);
  }

  void OfferAllowed() {
    for (int mode = 0; mode < kOrcIntraModeCount; ++mode)
      if (block_.Allows(mode)) Offer(mode);
  }

  int Mode() const { return best_->mode; }

  // Stores the best trial, and leaves its estimate in `cost`.
  OrcIntraBlockResult Store(OrcMdCost& cost) const {
    cost = cost_;
    return OrcMdIntraStoreBlock(block_, *best_);
  }

 private:
  const OrcIntraBlock<Size>& block_;
  const uint32_t lambda16_;
  OrcMdIntraSlot<Size>* best_;
  OrcMdIntraSlot<Size>* spare_;
  OrcMdCost cost_;
};

// Where every neighbour is there, only the main directions and the two next to the best of them are tried.
OrcIntraBlockResult OrcMdIntra4x4Search(const OrcIntraBlock<4>& block, uint32_t lambda16, OrcMdCost& cost) {
  OrcMdIntra4x4Slot slots[2];
  EstimatedBest<4> best(block, lambda16, slots);
  if (OrcHasAll(block.edge.avail, kOrcAvailCorner)) {
    for (int mode : kMainModes) best.Offer(mode);
    if (best.Mode() != kOrcIntraDc)
      for (int mode : kAdjacentModes[best.Mode()]) best.Offer(mode);
  } else {
    best.OfferAllowed();
  }
  return best.Store(cost);
}

OrcIntraBlockResult OrcMdIntra8x8Search(const OrcIntraBlock<8>& block, uint32_t lambda16, OrcMdCost& cost) {
  OrcMdIntra8x8Slot slots[2];
  EstimatedBest<8> best(block, lambda16, slots);
  best.OfferAllowed();
  return best.Store(cost);
}

template <int Size, auto kSearch>
OrcMdCost DecideByEstimate(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda,
                           const OrcMdCost& best, OrcIntraNxN& out) {
  const uint32_t lambda16 = FixedLambda(lambda);
  OrcMdCost running = {0, 0, 0, lambda};
  OrcMdIntraWalk<Size>(site, quant, out, [&](const OrcIntraBlock<Size>& block) {
    OrcMdCost cost;
    OrcIntraBlockResult result = kSearch(block, lambda16, cost);
    running = OrcMdCostSum(running, cost);
    result.abandon = OrcMdCostLess(best, running);
    return result;
  });
  return running;
}

// Codes every mode that the block allows into consecutive slots, in rising order, and returns how many there are.
size_t OrcMdIntra4x4PrepareTrials(const OrcIntraBlock<4>& block,
                                  std::span<OrcMdIntra4x4Slot, kOrcIntraModeCount> slots) {
  size_t count = 0;
  for (int mode = 0; mode < kOrcIntraModeCount; ++mode)
    if (block.Allows(mode)) OrcMdIntraTrial(block, mode, slots[count++], Distortion::kReconstruction);
  return count;
}

}  // namespace

OrcMdCost OrcMdIntra4x4Mb(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda, const OrcMdCost& best,
                          OrcIntraNxN& out) {
  return DecideByEstimate<4, OrcMdIntra4x4Search>(site, quant, lambda, best, out);
}

OrcMdCost OrcMdIntra8x8Mb(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda, const OrcMdCost& best,
                          OrcIntraNxN& out) {
  return DecideByEstimate<8, OrcMdIntra8x8Search>(site, quant, lambda, best, out);
}

void OrcMdIntra4x4MbRd(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcMdIntra4x4Judge& judge,
                       OrcIntraNxN& out) {
  OrcMdIntraWalk<4>(site, quant, out, [&](const OrcIntraBlock<4>& block) {
    OrcMdIntra4x4Slot slots[kOrcIntraModeCount];
    const size_t count = OrcMdIntra4x4PrepareTrials(block, slots);
    return OrcMdIntraStoreBlock(block, slots[judge(block.index, block.predictedMode, {slots, count})]);
  });
}

void OrcMdIntra8x8MbRd(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda, OrcIntraNxN& out) {
  DecideByEstimate<8, OrcMdIntra8x8Search>(site, quant, lambda, OrcMdCost{}, out);
}

}  // namespace orcane
