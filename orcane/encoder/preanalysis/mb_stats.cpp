/*
 * Measures the texture and brightness of a picture, per macroblock and as a whole.
 * OrcPreMbStatsCreate comes first, as the passes take their dimensions and buffers from it.
 * OrcPreBlockStats then makes one raster pass over the luma: it stores what the kernel measured,
 * derives the step and the root from that, and gathers sums that StorePictureMeasures turns into
 * the picture's values. The chroma means and the correlation are independent passes.
 */
#include "orcane/encoder/preanalysis/mb_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/filters/block_diffusion.h"
#include "orcane/encoder/preanalysis/measure_kernels.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

constexpr int kFactorShift = 9;
constexpr int kFullFactor = 1 << kFactorShift;

// How much of a macroblock's deviation counts as texture rather than noise.
uint32_t TextureFactor(const uint8_t* strengths) {
  const int noise = *std::max_element(strengths, strengths + kOrcStrengthsPerMb);
  // The noisiest of the strengths decides, and 512 stands for 1. A noise of 10 gives 392, about
  // 77%; 20 gives 256, a half; 80 gives 70; from 220 on nothing is left.
  if (noise < 20) return kFullFactor - 12 * noise;
  if (noise < 80) return 316 - 3 * noise;
  return std::max(70 - ((noise - 80) >> 1), 0);
}

// Needs the means of the macroblocks up to (x, y).
int SmallestMeanStep(const OrcPreMbStats& stats, int x, int y) {
  const Block<const uint8_t> means = {stats.mbMean_.data(), stats.mbCols_};
  // A missing neighbour counts as grey and is not skipped, so a macroblock at the edge can get its
  // smallest step from grey.
  const int left = x > 0 ? means(x - 1, y) : kGrey;
  const int up = y > 0 ? means(x, y - 1) : kGrey;
  const int upLeft = x > 0 && y > 0 ? means(x - 1, y - 1) : kGrey;
  const int upRight = y > 0 && x + 1 < stats.mbCols_ ? means(x + 1, y - 1) : kGrey;
  // The average of the four is a fifth candidate. For a mean of 100 among 90, 120, 95 and 112 it
  // is 104, and its step of 4 beats the smallest single step, 5.
  const int around = (left + up + upLeft + upRight + 2) >> 2;
  const auto step = [own = int{means(x, y)}](int other) { return std::abs(other - own); };
  return std::min({step(left), step(up), step(upLeft), step(upRight), step(around)});
}

struct PictureSums {
  uint32_t absDev = 0;
  uint32_t mean = 0;
  uint64_t meanStep = 0;
  uint32_t weight = 0;
  uint32_t weightedAbsDev = 0;
};

uint16_t Snap(double value) { return static_cast<uint16_t>(OrcRcRound1024(value)); }

void StorePictureMeasures(OrcPreMbStats& stats, const PictureSums& sums) {
  stats.sumMbAbsDev_ = sums.absDev;
  stats.avgMbAbsDev_ = RoundedMean(sums.absDev, stats.numMbs_);
  stats.avgLuma_ = RoundedMean(sums.mean, stats.numMbs_);
  // The 256 under the root scales the result by 16 and so keeps some of its fraction: a mean step
  // of 4 gives 32, not 2.
  stats.meanStepRoot_ = Snap(std::sqrt(RoundedMean(256 * sums.meanStep, stats.numMbs_)));
  // Uses the meanStepRoot_ stored just above, so the order matters. The divisor is not 0, since
  // every macroblock weighs at least 1.
  stats.weightedDevRoot_ = Snap(std::sqrt(RoundedMean(sums.weightedAbsDev, sums.weight)) * stats.meanStepRoot_);
  stats.avgDevRoot_ = Snap(std::sqrt(stats.avgMbAbsDev_));
}

}  // namespace

OrcStatus OrcPreMbStatsCreate(OrcPreMbStats& stats, int mbRows, int mbCols) {
  // Puts every measure back to its default before the buffers are allocated.
  stats = {.mbRows_ = mbRows, .mbCols_ = mbCols, .numMbs_ = mbRows * mbCols};
  const size_t count = stats.numMbs_;
  ORC_TRY(stats.mbAbsDev_.AllocateCleared(count));
  ORC_TRY(stats.mbMean_.AllocateCleared(count));
  ORC_TRY(stats.mbMeanStep_.AllocateCleared(count));
  ORC_TRY(stats.mbDevRoot_.AllocateCleared(count));
  ORC_TRY(stats.mbMaskAcc_.AllocateCleared(count));
  ORC_TRY(stats.mbMaskedRoot_.AllocateCleared(count));
  ORC_TRY(stats.blkMean8x8_.AllocateCleared(4 * count));
  return stats.blkVar8x8_.AllocateCleared(4 * count);
}

void OrcPreBlockStats(OrcPreMbStats& stats, Block<const uint8_t> luma, const uint8_t* strengths, OrcSimd simd) {
  const OrcPreKernels& kernels = OrcPreKernelsFor(simd);
  PictureSums sums;
  for (int y = 0, index = 0; y < stats.mbRows_; ++y) {
    for (int x = 0; x < stats.mbCols_; ++x, ++index) {
      const OrcPreMbMeasure mb = kernels.measureMb(luma.At(kMbSize * x, kMbSize * y));
      stats.mbAbsDev_[index] = mb.absDev;
      stats.mbMean_[index] = mb.mean;
      std::copy(mb.mean8x8.begin(), mb.mean8x8.end(), &stats.blkMean8x8_[4 * index]);
      std::copy(mb.variance8x8.begin(), mb.variance8x8.end(), &stats.blkVar8x8_[4 * index]);
      // Reads this macroblock's own mean from the buffer, so it has to follow the store above.
      stats.mbMeanStep_[index] = static_cast<uint8_t>(SmallestMeanStep(stats, x, y));

      const auto root = static_cast<float>(OrcRcRound1024(std::sqrt(mb.absDev)));
      // Flat macroblocks weigh most: a deviation of 0 gives 51, one of 2401, whose root is 49,
      // gives 2.
      const uint32_t weight = Snap(50.0 / (root + 1.0)) + 1u;
      const uint32_t factor = strengths ? TextureFactor(strengths + kOrcStrengthsPerMb * index) : kFullFactor;
      // The root loses its fraction before it is scaled: 49.5 with a factor of 256 gives 49 / 2,
      // stored as 24.
      stats.mbDevRoot_[index] = static_cast<uint16_t>(factor * static_cast<int>(root) >> kFactorShift);

      sums.absDev += mb.absDev;
      sums.mean += mb.mean;
      sums.meanStep += stats.mbMeanStep_[index];
      sums.weight += weight;
      // The weight shrinks as the deviation grows, which keeps weight * absDev below 42000, so the
      // product with a factor of at most 512 fits in 32 bits.
      sums.weightedAbsDev += factor * weight * mb.absDev >> kFactorShift;
    }
  }
  StorePictureMeasures(stats, sums);
}

void OrcPreChromaMeans(OrcPreMbStats& stats, Block<const uint8_t> cbcr, OrcSimd simd) {
  const OrcPreKernels& kernels = OrcPreKernelsFor(simd);
  uint64_t cb = 0;
  uint64_t cr = 0;
  for (int y = 0; y < stats.mbRows_ * kMbSize / 2; ++y) {
    const std::array<uint32_t, 2> row = kernels.sumChromaRow(cbcr.Row(y), stats.mbCols_ * kMbSize);
    cb += row[0];
    cr += row[1];
  }
  // A macroblock has 64 samples of each component.
  const uint32_t samples = 64 * stats.numMbs_;
  stats.avgCbX16_ = static_cast<uint32_t>(16 * cb / samples);
  stats.avgCrX16_ = static_cast<uint32_t>(16 * cr / samples);
}

float OrcPreCorrelation(Block<const uint8_t> current, Block<const uint8_t> previous, int width, int height,
                        OrcSimd simd) {
  const OrcPreKernels& kernels = OrcPreKernelsFor(simd);
  // Sums of up to 2^46 are exact in a double.
  double x = 0, y = 0, xx = 0, yy = 0, xy = 0;
  for (int row = 0; row < height; ++row) {
    const OrcPreProductSums sums = kernels.sumProductsRow(current.Row(row), previous.Row(row), width);
    x += sums.x;
    y += sums.y;
    xx += sums.xx;
    yy += sums.yy;
    xy += sums.xy;
  }
  const double count = static_cast<double>(width) * height;
  // These are sums of squared deviations, not yet divided by the count; the covariance lacks the
  // same division, so the ratio is right.
  const double varianceX = xx - x * x / count;
  const double varianceY = yy - y * y / count;
  if (varianceX > 0 && varianceY > 0) {
    return static_cast<float>(std::abs(xy - x * y / count) / std::sqrt(varianceX * varianceY));
  }
  if (varianceX > 0) return static_cast<float>(std::sqrt(x / (count * varianceX)));
  if (varianceY > 0) return static_cast<float>(std::sqrt(y / (count * varianceY)));
  // Two flat planes count as fully correlated, even at different levels.
  return 1.0f;
}

}  // namespace orcane
