/*
 * Derives a macroblock's QP from the picture's by comparing its activity with the mean, then
 * applies the map's adjustment.
 */
#include "orcane/encoder/mb_qp.h"

#include <algorithm>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {

// At QP 26, strength 1, mean 100 and value 150, delta is 4 * 50 / 100 = 2, within the limit of 6.
// Strengths above 1 do not widen the limit.
int OrcEncQpRamp(int qp, int mean, int value, float strength) {
  if (mean <= 0) return qp;
  const int limit = strength < 1.0f ? static_cast<int>(qp * 0.25 * strength) : qp / 4;
  const int delta = static_cast<int>(double{strength} * (4 * (value - mean)) / mean);
  return OrcQpClip(qp + std::clamp(delta, -limit, limit));
}

int OrcEncMbQp(const OrcEncoderPicture& picture, int mbAddress) {
  const OrcPreMbStats& stats = picture.preMbStats;
  const int qp = OrcEncQpRamp(picture.qp, stats.maskedDevRoot_, stats.mbMaskedRoot_[mbAddress], stats.maskScale_);
  return OrcPreMbQpAdjust(picture.mbMapSet, mbAddress, qp);
}

int OrcEncMbQpClamped(const OrcEncoderPicture& picture, int mbAddress, int previousQp) {
  return std::clamp(OrcEncMbQp(picture, mbAddress), previousQp - 26, previousQp + 25);
}

}  // namespace orcane
