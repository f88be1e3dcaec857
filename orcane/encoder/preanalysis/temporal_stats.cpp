/*
 * Combines the texture of a picture with how well its neighbours in time predict it. One path
 * reduces the cost history to a single scene cost and blends that with the spatial measure into
 * the picture's complexity. The other follows each macroblock position through the maps of the
 * next pictures and lowers its texture measure where prediction works well. Both take their roots
 * and geometric means from the same integer square root.
 */
#include "orcane/encoder/preanalysis/temporal_stats.h"

#include <algorithm>
#include <array>
#include <bit>

namespace orcane {
namespace {

// Entry m is floor(512 * (sqrt(1 + m / 256) - 1) + 0.47).
constexpr auto OrcSqrtTable = [] {
  std::array<uint8_t, 256> table{};
  // Carried from entry to entry, since the roots only grow. The comparison of root + 0.53 is
  // scaled by 100 to stay in integers.
  int64_t root = 512;
  for (int64_t m = 0; m < 256; ++m) {
    while ((100 * root + 53) * (100 * root + 53) <= 100 * 100 * 1024 * (256 + m)) ++root;
    // The last entry is the largest, 723 - 512 = 211, so a byte is enough.
    table[m] = static_cast<uint8_t>(root - 512);
  }
  return table;
}();

constexpr int kMaxPastPictures = 7;
constexpr int kMaxFuturePictures = 6;

// The mean of `count` costs from `first` on, with weights that fall from `count` to 1.
uint32_t TaperedMean(const uint16_t* first, int direction, int count) {
  uint64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += uint64_t{first[direction * i]} * (count - i);
  // The divisor is the sum of the weights: costs 300, 200 and 100 give (900 + 400 + 100) / 6 =
  // 233.
  return count > 0 ? RoundedMean(sum, count * (count + 1) / 2) : 0;
}

// The prediction cost of the scene around the current picture.
uint32_t SceneCost(const OrcPreCostHistory& history, OrcPreMbStats& stats) {
  int past = 0;
  while (past < std::min(history.pastCount, kMaxPastPictures) && !history.cut[-past]) ++past;
  const uint32_t pastMean = TaperedMean(history.cost, -1, past);
  // There is no next picture to read here, so motionNext_ keeps the zero that the caller set.
  if (history.futureCount == 0) return stats.motionLookahead_ = pastMean;

  int future = 1;
  while (future < std::min(history.futureCount, kMaxFuturePictures) && !history.cut[future]) ++future;
  const uint32_t futureMean = TaperedMean(history.cost + 1, +1, future);
  stats.motionLookahead_ = TaperedMean(history.cost + 1, +1, history.futureCount);
  stats.motionNext_ = history.cost[1];
  // The past may raise the result to 9/8 of its mean at most: means of 400 and 600 give min(3600,
  // 4800) / 8 = 450. When the current picture is itself a cut, past is 0 and the future decides
  // alone.
  return past > 0 ? std::min(9 * pastMean, 8 * futureMean) >> 3 : futureMean;
}

uint32_t MotionLength(const OrcMbMotionSummary& summary) {
  const OrcMv mv = summary.mv[0];
  return OrcPreMbTemporalSqrt(static_cast<uint32_t>(mv.x * mv.x) + static_cast<uint32_t>(mv.y * mv.y));
}

// The root of the mean energy that the later pictures have to code for a macroblock. Their prediction cost stands for
// it until one of them moves fast or is predicted no better than by the macroblock's own means.
uint32_t SurvivingTexture(std::span<const OrcMbAnalysisMap* const> later, int index, uint32_t texture,
                          uint32_t fastMotion) {
  constexpr uint16_t kChainBroken = 0x8000;  // A sum that grows into this bit breaks the chain as well.
  const auto energy = static_cast<uint16_t>(texture * texture);
  uint16_t sum = 0;
  for (const OrcMbAnalysisMap* map : later) {
    const OrcMbMotionSummary& summary = map->summaries[index];
    const uint32_t length = MotionLength(summary);
    uint16_t limit = energy;
    if (!(sum & kChainBroken) && length <= fastMotion) {
      // The weight of the cost grows with the motion, from 3/4 for a macroblock at rest to 1 at
      // fastMotion: a cost of 200 counts as 150 at rest.
      limit = static_cast<uint16_t>((length + 3 * fastMotion) * summary.costs[0].sad / (4 * fastMotion));
    }
    sum = static_cast<uint16_t>(limit < energy ? sum + limit : (sum + energy) | kChainBroken);
  }
  // The flag is masked off before the division. The caller guarantees at least one later picture.
  return OrcPreMbTemporalSqrt((sum & (kChainBroken - 1u)) / static_cast<uint32_t>(later.size()));
}

}  // namespace

uint32_t OrcPreMbTemporalSqrt(uint32_t x) {
  // Without this, the count of leading zeros would be 32 and the shift below undefined.
  if (x == 0) return 0;
  constexpr uint64_t kInverseRootOfTwo = 11585;  // In 14 bits.
  const int zeros = std::countl_zero(x);
  // The eight bits after the leading one. For 100 there are 25 zeros and the fraction is 144,
  // whose entry is 128; (640 << 12 >> 13) is 320, which rounds to 10.
  const uint32_t fraction = x << zeros << 1 >> 24;
  uint64_t root = (OrcSqrtTable[fraction] + 512u) << 12 >> ((zeros + 1) >> 1);
  // An even count of zeros means an odd power of two, whose root still lacks a factor of 1/sqrt(2)
  // after the whole-bit shift.
  if (zeros % 2 == 0) root = root * kInverseRootOfTwo >> 14;
  return static_cast<uint32_t>((root + 16) >> 5);
}

void OrcPreTemporalComplexity(OrcPreMbStats& stats, const OrcPreCostHistory& history, bool rootMode) {
  const uint32_t spatial = OrcPreMbTemporalSqrt(uint32_t{stats.weightedDevRoot_} << 8);
  uint32_t complexity = spatial;
  stats.motionLookahead_ = stats.motionNext_ = 0;
  if (history.cost) {
    // The shift by 8 scales the root by 16, as for the spatial measure, so the two compare
    // directly. The result is held between 1/16 and twice the spatial value.
    uint32_t temporal = std::min(OrcPreMbTemporalSqrt(SceneCost(history, stats) << 8), 2 * spatial);
    if (16 * temporal < spatial) temporal = spatial >> 4;
    stats.temporalMeasure_ = static_cast<uint16_t>(temporal);

    const uint32_t limited = temporal < spatial ? OrcPreMbTemporalSqrt(temporal * spatial) : spatial;
    // With spatial 160 and temporal 40, limited is 80; root mode keeps that, while the other mode
    // pulls it further towards the temporal value, to 57.
    complexity = rootMode ? limited : OrcPreMbTemporalSqrt(temporal * limited);
  }
  stats.complexityRoot_ = static_cast<uint16_t>(complexity + 1);
}

void OrcPreMbTemporalMask(OrcPreMbStats& stats, std::span<const OrcMbAnalysisMap* const> maps,
                          const OrcPreMaskingParams& params) {
  stats.maskedDevRoot_ = stats.avgDevRoot_;
  if (maps.size() < 2) {
    std::copy(stats.mbDevRoot_.begin(), stats.mbDevRoot_.end(), stats.mbMaskedRoot_.begin());
    return;
  }

  // In quarter samples: a hundredth of the picture's diagonal.
  const int across = params.width / 100;
  const int down = params.height / 100;
  // 1920x1080 gives 19 and 10, a root of 21 and a limit of 84. At least 1, because
  // SurvivingTexture divides by it.
  const uint32_t fastMotion = std::max(4 * OrcPreMbTemporalSqrt(across * across + down * down), 1u);
  for (int index = 0; index < stats.numMbs_; ++index) {
    const uint32_t texture = stats.mbDevRoot_[index];
    uint32_t surviving = SurvivingTexture(maps.subspan(1), index, texture, fastMotion);
    if (params.halveUnpredicted && surviving < texture) {
      const OrcMbMotionSummary& own = maps[0]->summaries[index];
      if (MotionLength(own) >= fastMotion || own.costs[0].sad > 2 * surviving) surviving /= 2;
    }
    ++surviving;
    stats.mbMaskAcc_[index] = static_cast<uint16_t>(surviving);
    // The geometric mean can only lower the texture: 20 with a surviving 5 becomes 10.
    stats.mbMaskedRoot_[index] =
        static_cast<uint16_t>(texture > surviving ? OrcPreMbTemporalSqrt(surviving * texture) : texture);
  }
}

}  // namespace orcane
