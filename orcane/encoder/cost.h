// The score by which the trial encodings of a macroblock are compared.
#pragma once

#include <cstdint>

namespace orcane {

// A cost that every measured one beats.
inline constexpr uint32_t kNoCost = UINT32_MAX;

// The default value stands for "no candidate". The fast path fills in `cost` alone, in the SATD domain.
struct OrcMdCost {
  uint32_t bits = kNoCost;
  uint32_t distortion = kNoCost;  // Sum of squared differences, luma and chroma.
  uint32_t cost = kNoCost;        // distortion + bits * lambda.
  double lambda = 0;
};

constexpr OrcMdCost OrcMdCostOf(uint32_t bits, uint32_t distortion, double lambda) {
  return {bits, distortion, distortion + static_cast<uint32_t>(static_cast<int64_t>(bits * lambda)), lambda};
}

// Strict, so that of two equal candidates the one tried first stays.
constexpr bool OrcMdCostLess(const OrcMdCost& a, const OrcMdCost& b) { return a.cost < b.cost; }

constexpr OrcMdCost OrcMdCostSum(const OrcMdCost& a, const OrcMdCost& b) {
  return {a.bits + b.bits, a.distortion + b.distortion, a.cost + b.cost, a.lambda};
}

}  // namespace orcane
