/*
 * Condenses the per-frame and per-unit records of an OrcRcModel into averages, rates, deviations
 * and noise levels. OrcRcModelSummarize writes its results back into the log, and must run before
 * the rate functions, which read the frame rate that it stores. The QP and budget queries sum over
 * a range of units and change nothing. OrcRcModelBuildLevels works apart from these: it splits the
 * frames at the group starts and rates each segment by its mean PSNR.
 */
#include "orcane/encoder/planning/log_summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

// A ratio of 0.05 becomes 5000, which is 5 percent.
constexpr double kThousandthsOfPercent = 100000;

// Halves round up, so 10 over 4 gives 3. `count` must not be 0; a quotient too large for 32 bits
// is capped.
uint32_t RoundedQuotient(uint64_t sum, uint64_t count) {
  return static_cast<uint32_t>(std::min<uint64_t>((sum + count / 2) / count, UINT32_MAX));
}

template <class T>
double Sum(const OrcBuffer<T>& byUnit, OrcRcUnitRange range) {
  // `last` is inclusive, so it has to lie below the size before one is added to it.
  if (range.first > range.last || range.last >= byUnit.size()) return 0;
  return std::accumulate(byUnit.data() + range.first, byUnit.data() + range.last + 1, 0.0);
}

// The value that seven in ten measures do not exceed, looked for between the mean and one and a half times that.
uint16_t Percentile70(std::span<const uint16_t> measures, int mean) {
  // The count is rounded to the nearest: 7 of 10 measures, 6 of 9.
  const auto wanted = static_cast<ptrdiff_t>((70 * uint64_t{measures.size()} + 50) / 100);
  int low = mean;
  // A mean of 20 is searched from 20 to 29. The result is the mean if enough measures already lie
  // there, and the upper end if too few lie below that. Up to a mean of 3 there is nothing to
  // search.
  int high = mean + mean / 2 - 1;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (std::count_if(measures.begin(), measures.end(), [=](int measure) { return measure <= middle; }) >= wanted) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return static_cast<uint16_t>(low);
}

void SummarizeMeasures(OrcRcModel& log) {
  uint64_t sum = 0;
  uint64_t squares = 0;
  for (const uint64_t measure : log.measureOfFrame_) {
    sum += measure;
    squares += measure * measure;
  }
  const int mean = static_cast<int>(RoundedQuotient(sum, log.maxNumFrames_));
  const int variance = static_cast<int>(RoundedQuotient(squares, log.maxNumFrames_)) - mean * mean;
  log.measureMean_ = static_cast<int16_t>(mean);
  // The rounded mean can push the variance below zero: measures 1 and 2 give a mean of 2 and a
  // mean square of 3, hence -1. The root needs the floor of 0.
  log.measureDev_ = static_cast<uint16_t>(std::sqrt(std::max(variance, 0)));
  log.measureP70_ = Percentile70(log.measureOfFrame_.span(), mean);
}

// One level less for every 2 dB, from 11 below 35 dB to 5.
int NoiseLevel(std::span<const double> psnrs) {
  constexpr int kLowestLevel = 5;
  constexpr int kHighestLevel = 11;
  constexpr double kLosslessPsnr = 100;  // Also above it: not measured.
  float sum = 0;
  int count = 0;
  for (const double psnr : psnrs) {
    if (psnr >= kLosslessPsnr) continue;
    sum += static_cast<float>(psnr);
    ++count;
  }
  if (count == 0) return kLowestLevel;
  int level = kHighestLevel;
  // An average of 38.2 dB passes the limits 35 and 37 and ends at level 9; from 45 dB on it is
  // level 5.
  for (float limit = 35; level > kLowestLevel && sum / static_cast<float>(count) >= limit; limit += 2) --level;
  return level;
}

}  // namespace

// The log must cover at least one frame, since `frames` divides the sums.
void OrcRcModelSummarize(OrcRcModel& log) {
  const uint32_t frames = log.maxNumFrames_;
  if (!log.fPlanned_) {
    log.avgQpX1024_ = RoundedQuotient(log.sumQp_ * 1024, frames);
    log.avgWeightedQpX1024_ =
        log.sumQpWeights_ != 0 ? RoundedQuotient(log.sumWeightedQp_ * 1024, log.sumQpWeights_) : log.avgQpX1024_;
  }
  log.avgSkipPct_ = RoundedQuotient(log.sumSkipPct_, frames);
  if (log.sumDurations_ > 0)
    log.frameRateX1024_ = RoundedQuotient(log.durationRateProduct_ * frames, log.sumDurations_);
  // A positive mean marks the measures as summarized, so later calls keep the first figures even
  // if the measures have changed since.
  if (log.measureMean_ <= 0) SummarizeMeasures(log);
}

double OrcRcModelAvgQp(const OrcRcModel& log, OrcRcUnitRange range) {
  return OrcRcRound1024(Sum(log.qpOfUnit_, range) / range.Count());
}

double OrcRcModelAvgPrevPassQp(const OrcRcModel& log, OrcRcUnitRange range) {
  return OrcRcRound1024(Sum(log.prevPassQpOfUnit_, range) / range.Count());
}

double OrcRcModelSumBudget(const OrcRcModel& log, OrcRcUnitRange range) { return Sum(log.prevPassBitsOfUnit_, range); }

double OrcRcModelRateX1024(const OrcRcModel& log, int64_t durationMs, uint64_t extraBits) {
  constexpr int64_t kLongestFrameMs = 500;
  if (log.sumBits_ < extraBits) return 0;
  if (log.maxNumFrames_ > 1) {
    // The factor 1024 comes in with the frame rate. A million bits in 10 frames at 25 per second
    // make 2500000 bits per second, times 1024.
    return std::round(static_cast<double>(log.sumBits_ - extraBits) * log.frameRateX1024_ / log.maxNumFrames_);
  }
  const int64_t milliseconds = durationMs > 0 ? std::min(durationMs, kLongestFrameMs) : kLongestFrameMs;
  return std::trunc(static_cast<double>(log.sumBits_) * 1024 * 1000 / static_cast<double>(milliseconds));
}

int64_t OrcRcModelRateDeviation(const OrcRcModel& log, uint32_t bitRate, int64_t durationMs, uint64_t extraBits) {
  if (bitRate == 0) return 0;
  const double excess = OrcRcModelRateX1024(log, durationMs, extraBits) / 1024 - bitRate;
  // The result is positive above the goal: 1050000 against 1000000 gives 5000. A rate of 0 gives
  // -100000.
  return OrcRcTruncate<int64_t>(std::floor(excess * kThousandthsOfPercent / bitRate + 0.5));
}

int64_t OrcRcModelBitsDeviation(const OrcRcModel& log, int64_t bitsTarget) {
  if (bitsTarget == 0) return 0;
  const auto target = static_cast<double>(bitsTarget);
  return OrcRcTruncate<int64_t>((static_cast<double>(log.sumRefBits_) - target) * kThousandthsOfPercent / target + 0.5);
}

void OrcRcModelBuildLevels(OrcRcModel& log, uint32_t frames) {
  constexpr int kLargestStep = 3;  // From the level of the whole run.
  const std::span<const double> psnrs = log.psnrOfFrame_.span().first(std::min(frames, log.maxNumFrames_));
  const int overall = NoiseLevel(psnrs);
  log.numSegments_ = 0;
  for (size_t start = 0, end = 0; start < psnrs.size(); start = end, ++log.numSegments_) {
    const bool* const cuts = log.groupStartOfFrame_.data();
    // The search starts behind the segment's own mark; from `start` it would find that mark again
    // and never advance. Without a further cut, the segment runs to the last frame.
    end = std::find(cuts + start + 1, cuts + psnrs.size(), true) - cuts;
    const int level = NoiseLevel(psnrs.subspan(start, end - start));
    // With an overall level of 9, a segment rated 5 is held at 6.
    std::fill_n(&log.levelOfFrame_[start], end - start,
                std::clamp(level, overall - kLargestStep, overall + kLargestStep));
  }
}

}  // namespace orcane
