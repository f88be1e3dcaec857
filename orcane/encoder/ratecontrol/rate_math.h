// The arithmetic that the rate controllers, the picture statistics and the rate-distortion costs share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orcane {

inline constexpr int kOrcRcMinQp = 12;  // No controller plans a picture below it.
inline constexpr int kOrcRcMaxQp = 51;

constexpr int OrcQpClip(int qp) { return std::clamp(qp, 0, kOrcRcMaxQp); }

// Raises `qp` by one for a negative balance, and by one more for each full thousand of it.
constexpr int OrcQpAddPenalty(int qp, int balance) { return balance >= 0 ? qp : OrcQpClip(qp - balance / 1000 + 1); }

// Truncates toward zero. A value that T cannot hold gives the nearest that it can, and not-a-number gives 0.
template <class T>
constexpr T OrcRcTruncate(double x) {
  using Limits = std::numeric_limits<T>;
  if (x >= static_cast<double>(Limits::max())) return Limits::max();
  if (x > static_cast<double>(Limits::min())) return static_cast<T>(x);
  return x < 0 ? Limits::min() : 0;
}

// The nearest multiple of 1/1024, moved 1/524288 away from zero. A value computed on two paths then compares equal,
// and survives a later truncation.
constexpr double OrcRcRound1024(double x) {
  constexpr double kLimit = 9e15;  // Keeps x * 1024 inside 64 bits.
  constexpr double kBias = 1.0 / 512;
  if (x > 0 && x < kLimit) return (static_cast<double>(static_cast<int64_t>(x * 1024 + 0.5)) + kBias) / 1024;
  if (x < 0 && x > -kLimit) return (static_cast<double>(static_cast<int64_t>(x * 1024 - 0.5)) - kBias) / 1024;
  return x;
}

// `rate`, or `fallback` when the picture's times gave none that can be divided by.
inline double OrcRcUsableFrameRate(double rate, double fallback) {
  return rate > 0 && std::isfinite(rate) ? rate : fallback;
}

// What a picture's place in the prediction structure adds to its QP.
struct OrcRcQpOffsets {
  int temporalLevel = 0;
  int stepPerLevel = 0;
  bool isReference = true;
  int nonRefOffset = 0;

  constexpr int Sum() const { return temporalLevel * stepPerLevel + (isReference ? 0 : nonRefOffset); }
};

// Raises `qp` by up to a quarter for a pre-analysis measure above the target, and lowers it by up to three quarters
// for one below. A target of 0 or 65535 means none, and leaves `qp` without offsets or clipping.
constexpr int OrcRcQpAdjustByMeasure(int qp, uint16_t target, uint16_t measure, const OrcRcQpOffsets& offsets) {
  if (target == 0 || target == UINT16_MAX) return qp;
  const int excess = measure - target;
  const int delta =
      excess > 0 ? std::min(excess * (qp / 4) / target, qp / 4) : (3 * qp / 4 * excess + target / 2) / target;
  return OrcQpClip(qp + delta + offsets.Sum());
}

}  // namespace orcane
