// Averages over neighbouring pictures, in which the nearer ones count for more.
#pragma once

#include <algorithm>
#include <array>

namespace orcane {

// By distance from 1 on. The picture in the middle weighs 1.
inline constexpr std::array<double, 10> kOrcWeightByDistance = {0.5,  0.35, 0.25,  0.15,  0.1,
                                                                0.08, 0.05, 0.035, 0.025, 0.015};

// The pictures on one side of the current one.
struct OrcWeightedSide {
  double sum = 0;
  double weight = 0;

  // Over valueAt(1) .. valueAt(count), as far as there are weights.
  template <class ValueAt>
  static OrcWeightedSide Of(int count, ValueAt valueAt) {
    OrcWeightedSide side;
    for (int i = 0; i < std::min<int>(count, kOrcWeightByDistance.size()); ++i) {
      side.sum += kOrcWeightByDistance[i] * valueAt(i + 1);
      side.weight += kOrcWeightByDistance[i];
    }
    return side;
  }

  double Mean() const { return weight > 0 ? sum / weight : 0; }
};

inline double OrcWeightedMeanAround(const OrcWeightedSide& before, double current, const OrcWeightedSide& after) {
  return (before.sum + after.sum + current) / (before.weight + after.weight + 1);
}

}  // namespace orcane
