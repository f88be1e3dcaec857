/*
 * Builds and summarises the per-macroblock results of a picture. Motion summaries and coding flags
 * lie in two buffers of mbCount entries, so one raster index serves both. Once the summaries are
 * filled, the averaging functions reduce them to means and a spread, which are stored in the same
 * map. Flag records are written one at a time and later reduced to percentages or to a single
 * kind.
 */
#include "orcane/encoder/preanalysis/analysis_map.h"

#include <algorithm>
#include <cmath>

#include "orcane/common/partition.h"
#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/mb_stats.h"
#include "orcane/encoder/ratecontrol/distance_weights.h"

namespace orcane {
namespace {

OrcMbKindFlags FlagsOf(OrcMbClass mbClass, int subType) {
  if (mbClass == OrcMbClass::kIntra) {
    // I_PCM counts as intra, but as neither 16x16 nor NxN.
    return {.intra = true, .intra16x16 = subType != kOrcINxN && subType != kOrcIPcm, .intraNxN = subType == kOrcINxN};
  }
  const bool skip = mbClass == OrcMbClass::kPSkip || mbClass == OrcMbClass::kBSkip;
  if (mbClass == OrcMbClass::kP || mbClass == OrcMbClass::kPSkip) {
    return {.inter = true,
            .partitioned8x8 = subType == kOrcP8x8 || subType == kOrcP8x8Ref0,
            .skip = skip,
            .usesList0 = true};
  }
  // B_L0_16x16 and the two B_L0_L0 types, and their twins (H.264 Table 7-14).
  const bool onlyList0 = subType == 1 || subType == 4 || subType == 5;
  // A type in neither group is marked as using both lists: 3, which is bi-predicted, but also 8,
  // whose partitions use one list each.
  const bool onlyList1 = subType == 2 || subType == 6 || subType == 7;
  return {.inter = true,
          .partitioned8x8 = subType == kOrcB8x8,
          .skip = skip,
          .usesList0 = !onlyList1,
          .usesList1 = !onlyList0};
}

}  // namespace

OrcStatus OrcMbAnalysisMapCreate(OrcMbAnalysisMap& map, int width, int height) {
  map = {};
  map.mbWidth = DivideRoundingUp(width, kMbSize);
  map.mbHeight = DivideRoundingUp(height, kMbSize);
  map.mbCount = map.mbWidth * map.mbHeight;
  ORC_TRY(map.summaries.AllocateCleared(map.mbCount));
  return map.flags.AllocateCleared(map.mbCount);
}

void OrcMbAnalysisMapClearMotion(OrcMbAnalysisMap& map) {
  // The flags, mvSpread and the temporal means keep their values.
  std::fill(map.summaries.begin(), map.summaries.end(), OrcMbMotionSummary{});
  map.motionTotal = UINT32_MAX;
  map.intraMbCount_ = 0;
  map.motionMean = map.motionMeanCapped = map.frameCost_ = kOrcNoMean;
}

void OrcMbFlagRecordSet(OrcMbFlagRecord& record, OrcMbClass mbClass, int subType, const OrcMdCost& intraCost,
                        const OrcMdCost& interCost) {
  static_cast<OrcMbKindFlags&>(record) = FlagsOf(mbClass, subType);
  record.intraCost = intraCost;
  record.interCost = interCost;
}

uint32_t OrcMbAnalysisPercent(const OrcMbAnalysisMap& map, bool OrcMbKindFlags::*flag) {
  const auto count = std::count_if(map.flags.begin(), map.flags.end(), [flag](const auto& mb) { return mb.*flag; });
  return RoundedMean(100 * static_cast<uint32_t>(count), map.mbCount);
}

OrcMbKind OrcMbAnalysisMapMbKind(const OrcMbAnalysisMap& map, int index) {
  const OrcMbFlagRecord& record = map.flags[index];
  // Skipped macroblocks also have `inter` set, so this test must come first.
  if (record.skip) return OrcMbKind::kSkip;
  if (record.inter) return OrcMbKind::kInter;
  return record.intra ? OrcMbKind::kIntra : OrcMbKind::kUndecided;
}

OrcMbMotionMeans OrcMbMotionMeansOf(const OrcMbAnalysisMap& map, const OrcPreMbStats* stats, bool fullGrid) {
  const int step = fullGrid ? 1 : 2;
  uint32_t total = 0;
  uint32_t cappedTotal = 0;
  uint32_t count = 0;
  for (int y = 0; y < map.mbHeight; y += step) {
    for (int index = y * map.mbWidth; index < (y + 1) * map.mbWidth; index += step) {
      const OrcMbMotionSummary& summary = map.summaries[index];
      if (summary.direction == OrcMbMotionDirection::kNone) continue;
      const uint32_t sad = summary.Chosen().sad;
      // Without statistics the estimate is the SAD itself, so the limit below is not exceeded and
      // the capped mean equals the plain one.
      const uint32_t intraEstimate = stats ? stats->mbMeanStep_[index] * 128 + stats->mbAbsDev_[index] : sad;
      total += sad;
      // With an estimate of 1000, a SAD of 3000 counts in full and one of 3001 counts as 1000. The
      // cast loses nothing, since an estimate below a third of a 16-bit SAD fits.
      cappedTotal += sad > 3 * intraEstimate ? static_cast<uint16_t>(intraEstimate) : sad;
      ++count;
    }
  }
  // The defaults keep both means at kOrcNoMean, and no division by zero can follow.
  if (count == 0) return {};
  return {total, static_cast<uint16_t>(RoundedMean(total, count)),
          static_cast<uint16_t>(RoundedMean(cappedTotal, count))};
}

void OrcMbMotionAverages(OrcMbAnalysisMap& map, const OrcPreMbStats* stats, bool fullGrid) {
  const OrcMbMotionMeans means = OrcMbMotionMeansOf(map, stats, fullGrid);
  map.motionTotal = means.total;
  map.motionMean = means.plain;
  map.motionMeanCapped = means.capped;
}

void OrcMbAnalysisMvSpread(OrcMbAnalysisMap& map) {
  int64_t variance = 0;
  for (const auto component : {&OrcMv::x, &OrcMv::y}) {
    int64_t sum = 0;
    int64_t sumOfSquares = 0;
    for (const OrcMbMotionSummary& summary : map.summaries) {
      const int value = summary.mv[0].*component;
      sum += value;
      sumOfSquares += value * value;
    }
    const int64_t mean = (sum + map.mbCount / 2) / map.mbCount;
    // The rounded mean can push this below zero: components 0 and 1 give a mean of 1 and 0 - 1 =
    // -1, hence the clamp before the root.
    variance += sumOfSquares / map.mbCount - mean * mean;
  }
  map.mvSpread = static_cast<uint32_t>(static_cast<float>(std::sqrt(std::max<int64_t>(variance, 0))));
}

void OrcMbAnalysisTemporalAverages(OrcMbAnalysisMap& map, const std::array<const uint16_t*, 2>& series, int countAfter,
                                   int countBefore) {
  if (countAfter > 0) map.hasLater = true;
  for (size_t i = 0; i < series.size(); ++i) {
    const uint16_t* const current = series[i];
    // `countBefore` includes the current frame, so a count of 4 leaves three earlier ones, read
    // backwards from the pointer.
    const auto before = OrcWeightedSide::Of(countBefore - 1, [current](int distance) { return current[-distance]; });
    const auto after = OrcWeightedSide::Of(countAfter, [current](int distance) { return current[distance]; });
    // A mean around the frame needs weight on both sides and is otherwise 0.
    const bool bothSides = before.weight > 0 && after.weight > 0;
    map.temporal[i] = {before.Mean(), after.Mean(), bothSides ? OrcWeightedMeanAround(before, *current, after) : 0};
  }
}

}  // namespace orcane
