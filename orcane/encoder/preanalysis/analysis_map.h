// What one stage of the encoder has learnt about each macroblock of a picture, kept for the stages after it.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/mb_record.h"
#include "orcane/common/motion_vector.h"
#include "orcane/encoder/cost.h"
#include "orcane/os/memory.h"

namespace orcane {

struct OrcPreMbStats;

inline constexpr uint8_t kOrcListNotSearched = 32;  // In place of a reference index.
inline constexpr OrcMv kOrcNoSummaryMv = {0x7FFF, 0x7FFF};
inline constexpr uint16_t kOrcNoMean = 0xFFFF;

constexpr bool OrcMeLookaheadRefUsed(uint8_t refIdx) { return refIdx != kOrcListNotSearched; }

enum class OrcMbMotionDirection : uint8_t { kNone = 0, kList0 = 4, kList1 = 5, kBi = 6 };

// Of a 16x16 prediction. The default stands for "not searched".
struct OrcMbMotionCost {
  uint32_t cost = kNoCost;  // sad + mvBits.
  uint16_t sad = 0xFFFF;
  uint16_t mvBits = 0xFFFF;  // Already weighted by lambda.
};

// The look-ahead's motion of one macroblock.
struct OrcMbMotionSummary {
  static constexpr int kBiEntry = 2;

  std::array<uint8_t, 2> refIdx = {kOrcListNotSearched, kOrcListNotSearched};
  OrcMbMotionDirection direction = OrcMbMotionDirection::kNone;
  std::array<OrcMv, 2> mv = {kOrcNoSummaryMv, kOrcNoSummaryMv};
  std::array<OrcMbMotionCost, 3> costs;  // List 0, list 1, both.

  bool Uses(int list) const {
    return direction == OrcMbMotionDirection::kBi ||
           direction == (list == 0 ? OrcMbMotionDirection::kList0 : OrcMbMotionDirection::kList1);
  }

  // There must be a direction.
  const OrcMbMotionCost& Chosen() const {
    return costs[static_cast<int>(direction) - static_cast<int>(OrcMbMotionDirection::kList0)];
  }
};

struct OrcMbKindFlags {
  bool intra = false;
  bool intra16x16 = false;
  bool intraNxN = false;
  bool inter = false;
  bool partitioned8x8 = false;
  bool skip = false;
  bool usesList0 = false;
  bool usesList1 = false;
};

// How one macroblock was coded.
struct OrcMbFlagRecord : OrcMbKindFlags {
  uint32_t zeroSad = 0;  // From the pre-analysis: against the same place in the previous picture.
  OrcMdCost interCost;
  OrcMdCost intraCost;
};

// A series' weighted means before, after and around one frame.
struct OrcTemporalMeans {
  double before = 0;
  double after = 0;
  double around = 0;
};

struct OrcMbAnalysisMap {
  int mbWidth = 0;
  int mbHeight = 0;
  int mbCount = 0;
  OrcBuffer<OrcMbMotionSummary> summaries;  // Both in raster order.
  OrcBuffer<OrcMbFlagRecord> flags;
  bool sparseGrid = false;  // The look-ahead pass visits only every second row and column.

  // Of the chosen predictions' SADs.
  uint32_t motionTotal = UINT32_MAX;
  uint16_t motionMean = kOrcNoMean;
  uint16_t motionMeanCapped = kOrcNoMean;  // With an estimate of intra coding for those that are far worse than it.

  // From the pre-analysis; a later look-ahead pass of the encoder leaves them alone.
  uint16_t frameCost_ = kOrcNoMean;
  uint32_t intraMbCount_ = 0;

  uint32_t mvSpread = 0;
  std::array<OrcTemporalMeans, 2> temporal;
  bool hasLater = false;
};

// Width and height are in samples.
[[nodiscard]] OrcStatus OrcMbAnalysisMapCreate(OrcMbAnalysisMap& map, int width, int height);

// Empties the summaries and forgets their means.
void OrcMbAnalysisMapClearMotion(OrcMbAnalysisMap& map);

// `subType` is the mb_type within the class (H.264 Tables 7-11, 7-13 and 7-14).
void OrcMbFlagRecordSet(OrcMbFlagRecord& record, OrcMbClass mbClass, int subType, const OrcMdCost& intraCost,
                        const OrcMdCost& interCost);

// The rounded percentage of the macroblocks that have a flag.
uint32_t OrcMbAnalysisPercent(const OrcMbAnalysisMap& map, bool OrcMbKindFlags::*flag);
inline uint32_t OrcMbAnalysisSkipPercent(const OrcMbAnalysisMap& map) {
  return OrcMbAnalysisPercent(map, &OrcMbKindFlags::skip);
}
inline uint32_t OrcMbAnalysisIntraPercent(const OrcMbAnalysisMap& map) {
  return OrcMbAnalysisPercent(map, &OrcMbKindFlags::intra);
}
inline uint32_t OrcMbAnalysisList0Percent(const OrcMbAnalysisMap& map) {
  return OrcMbAnalysisPercent(map, &OrcMbKindFlags::usesList0);
}
inline uint32_t OrcMbAnalysisList1Percent(const OrcMbAnalysisMap& map) {
  return OrcMbAnalysisPercent(map, &OrcMbKindFlags::usesList1);
}

enum class OrcMbKind { kUndecided, kIntra, kInter, kSkip };
OrcMbKind OrcMbAnalysisMapMbKind(const OrcMbAnalysisMap& map, int index);

struct OrcMbMotionMeans {
  uint32_t total = 0;
  uint16_t plain = kOrcNoMean;  // Both stay so when no macroblock has a direction.
  uint16_t capped = kOrcNoMean;
};

// Over the full or the sparse grid. Without `stats` nothing is capped.
OrcMbMotionMeans OrcMbMotionMeansOf(const OrcMbAnalysisMap& map, const OrcPreMbStats* stats, bool fullGrid);

// Stores them in the map.
void OrcMbMotionAverages(OrcMbAnalysisMap& map, const OrcPreMbStats* stats, bool fullGrid);

// Sets mvSpread, the standard deviation of the list-0 vectors.
void OrcMbAnalysisMvSpread(OrcMbAnalysisMap& map);

// Sets `temporal` from two series of per-frame values. Each pointer is to the current frame's value, which
// `countBefore` includes.
void OrcMbAnalysisTemporalAverages(OrcMbAnalysisMap& map, const std::array<const uint16_t*, 2>& series, int countAfter,
                                   int countBefore);

}  // namespace orcane
