// A least-squares line through a short history of picture sizes against their reciprocal QPs.
#pragma once

#include <algorithm>
#include <numeric>
#include <span>

namespace orcane {

// x = a + b y.
struct OrcRcTm5Line {
  static constexpr double kEpsilon = 0.000001;  // Keeps a history of equal QPs from dividing by 0.

  double a = 0;
  double b = 0;

  float XAt(double y) const { return static_cast<float>(a + b * y); }
  float YAt(double x) const { return static_cast<float>((x - a) / (b + kEpsilon)); }
};

inline double OrcRcTm5Mean(std::span<const float> values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

inline double OrcRcTm5WeightedSum(std::span<const float> x, std::span<const float> y) {
  return std::inner_product(x.begin(), x.end(), y.begin(), 0.0, std::plus<double>(), std::multiplies<double>());
}

inline OrcRcTm5Line OrcRcTm5LinearFit(std::span<const float> x, std::span<const float> y) {
  const auto count = static_cast<double>(x.size());
  const double meanX = OrcRcTm5Mean(x);
  const double meanY = OrcRcTm5Mean(y);
  const double covariance = OrcRcTm5WeightedSum(x, y) - count * meanY * meanX;
  const double variance = OrcRcTm5WeightedSum(y, y) - count * meanY * meanY;
  const double slope = covariance / (variance + OrcRcTm5Line::kEpsilon);
  return {meanX - slope * meanY, slope};
}

inline float OrcRcTm5Reciprocal(float value) { return value != 0 ? 1 / value : 0; }

inline float OrcRcTm5Ratio(double from, double to, double amount) { return static_cast<float>(amount / (from - to)); }

enum class OrcRcTm5FitQuery { kXAtY, kXAtReciprocalY, kYAtX };

inline float OrcRcTm5LinearEval(const OrcRcTm5Line& line, OrcRcTm5FitQuery query, float value) {
  if (query == OrcRcTm5FitQuery::kYAtX) return line.YAt(value);
  return line.XAt(query == OrcRcTm5FitQuery::kXAtY ? value : OrcRcTm5Reciprocal(value));
}

// Fits all pairs but the last, which is the one being predicted.
inline float OrcRcTm5FitPredict(std::span<const float> x, std::span<const float> y, OrcRcTm5FitQuery query,
                                float value) {
  return OrcRcTm5LinearEval(OrcRcTm5LinearFit(x.first(x.size() - 1), y.first(y.size() - 1)), query, value);
}

enum class OrcRcTm5HistoryEnd { kBack, kFront };

// The entry at the other end drops out.
inline void OrcRcTm5HistoryPush(std::span<float> history, float value,
                                OrcRcTm5HistoryEnd end = OrcRcTm5HistoryEnd::kBack) {
  if (end == OrcRcTm5HistoryEnd::kBack) {
    std::shift_left(history.begin(), history.end(), 1);
    history.back() = value;
  } else {
    std::shift_right(history.begin(), history.end(), 1);
    history.front() = value;
  }
}

}  // namespace orcane
