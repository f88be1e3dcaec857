/*
 * Turns the stored measures of pictures into one smoothed complexity per picture. Measures go into
 * rings by display index; a request then either averages the picture with its stored neighbours
 * or, without a window, blends it with the previous result. The result and its two flags stay in
 * the ring, so the order of requests matters when blending.
 */
#include "orcane/encoder/ratecontrol/complexity_ring.h"

#include <algorithm>
#include <cmath>

#include "orcane/encoder/ratecontrol/distance_weights.h"

namespace orcane {
namespace {

constexpr uint32_t kWindowReach = 6;
constexpr double kNotableChange = 0.15;
constexpr double kLowestComplexity = 10.0;
// The SAD rings hold square roots, so a tenfold SAD shows as a factor of the root of ten.
constexpr double kRootOfTen = 3.162278;

double At(const OrcBuffer<double>& values, uint32_t index) { return values[index % values.size()]; }

// The temporal SAD is more than ten times the spatial one, in a picture that is not flat.
bool LooksLikeSceneChange(const OrcRcLaRing& ring, uint32_t index) {
  if (ring.intraComplexityAry_.empty()) return false;
  const double intra = At(ring.intraComplexityAry_, index);
  return intra > kLowestComplexity && intra * kRootOfTen < At(ring.interComplexityAry_, index);
}

// Over the nearest of the `available` pictures on one side of `index`.
OrcWeightedSide SumSide(const OrcRcLaRing& ring, uint32_t index, int direction, uint32_t available) {
  // With 2 pictures before the index and 18 stored after it, the past side takes 2 and the future
  // side 6.
  return OrcWeightedSide::Of(static_cast<int>(std::min(available, kWindowReach)),
                             [&](int distance) { return At(ring.frameComplexityAry_, index + direction * distance); });
}

double BlurOverWindow(OrcRcLaRing& ring, uint32_t index, bool isIntra, bool isIorP) {
  const OrcWeightedSide pastSide = SumSide(ring, index, -1, index);
  const OrcWeightedSide futureSide = SumSide(ring, index, +1, ring.maxStoredIdx_ - index);
  const double current = At(ring.frameComplexityAry_, index);
  const double past = pastSide.Mean();
  const double future = futureSide.Mean();
  const double average = OrcWeightedMeanAround(pastSide, current, futureSide);

  // An intra picture's quality serves the pictures after it.
  ring.currFrameIsRCSceneChange_ = isIorP && LooksLikeSceneChange(ring, index);
  if (isIntra || ring.currFrameIsRCSceneChange_) return future > 0 ? future : average;

  // Where the two sides differ, the picture goes with the one that it belongs to.
  if (future > 0 && std::abs(future - past) / average > kNotableChange) {
    // With a past of 100, a future of 200, a current value of 190 and an average of 170, the
    // future is nearer to the average, and the result is 195. A tie goes to the past.
    return ((std::abs(past - average) <= std::abs(future - average) ? past : future) + current) / 2;
  }
  return average;
}

double BlendWithPrevious(OrcRcLaRing& ring, uint32_t index, bool isIntra) {
  // The root brings the stored SAD to the scale of the intra ring, which holds roots already.
  double complexity = std::sqrt(At(ring.frameComplexityAry_, index));
  if (!ring.intraComplexityAry_.empty() && (isIntra || LooksLikeSceneChange(ring, index))) {
    complexity = At(ring.intraComplexityAry_, index);
    ring.currFrameIsRCSceneChange_ = true;
  }
  complexity = std::max(complexity, kLowestComplexity);

  const double previous = ring.currBlurredFrameComplexity_;
  if (previous <= 0) return complexity;
  // From 40, a fall to 30 is 25 percent and gives 35 at once. A fall to 36 gives 39.5, and a rise
  // to 80 only 45.
  ring.complexityDropped_ = (previous - complexity) / previous > kNotableChange;
  return ring.complexityDropped_ ? (complexity + previous) / 2 : (7 * previous + complexity) / 8;
}

}  // namespace

OrcStatus OrcRcLaRingInit(OrcRcLaRing& ring, bool currentOnly, uint32_t length, bool withSadRings) {
  // The reset puts lastBlurredIdx_ at -1, so picture 0 is not mistaken for one already done. The
  // length must not be 0, as slots are taken modulo it.
  ring = {};
  ring.currentOnly_ = currentOnly;
  ORC_TRY(ring.frameComplexityAry_.AllocateCleared(length));
  if (!withSadRings) return OrcOk;
  ORC_TRY(ring.interComplexityAry_.AllocateCleared(length));
  return ring.intraComplexityAry_.AllocateCleared(length);
}

void OrcRcLaStoreComplexity(OrcRcLaRing& ring, const OrcRcLaMeasures& measures, uint32_t displayOdrIdx) {
  const size_t slot = displayOdrIdx % ring.frameComplexityAry_.size();
  ring.frameComplexityAry_[slot] = measures.frameAvgMbSAD;
  if (!ring.intraComplexityAry_.empty()) {
    ring.intraComplexityAry_[slot] = std::sqrt(measures.spatialSAD);
    ring.interComplexityAry_[slot] = std::sqrt(measures.temporalSAD);
  }
  ring.maxStoredIdx_ = std::max(ring.maxStoredIdx_, displayOdrIdx);
}

double OrcRcLaBlurredComplexity(OrcRcLaRing& ring, uint32_t displayOdrIdx, bool isIntra, bool isIorP) {
  // Returning early keeps a repeated request from blending the same picture in twice.
  if (displayOdrIdx == ring.lastBlurredIdx_ || displayOdrIdx > ring.maxStoredIdx_) {
    return ring.currBlurredFrameComplexity_;
  }
  ring.lastBlurredIdx_ = displayOdrIdx;
  ring.currFrameIsRCSceneChange_ = false;
  ring.complexityDropped_ = false;
  if (!ring.currentOnly_) {
    // Without a window, a B picture leaves the last complexity as it is, with both flags cleared.
    ring.currBlurredFrameComplexity_ = BlurOverWindow(ring, displayOdrIdx, isIntra, isIorP);
  } else if (isIorP) {
    ring.currBlurredFrameComplexity_ = BlendWithPrevious(ring, displayOdrIdx, isIntra);
  }
  return ring.currBlurredFrameComplexity_;
}

}  // namespace orcane
