// The motion that the per-picture pre-search has found for each macroblock. It stays with the picture, to give
// co-located candidates to the pictures that refer to it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/preanalysis/analysis_map.h"

namespace orcane {

inline constexpr int32_t kOrcNoSearchCost = INT32_MAX;

struct OrcMbSearchPartition {
  int32_t cost = kOrcNoSearchCost;
  OrcMeShape shape = kShape16x16;
  uint8_t x = 0;  // Inside the macroblock, in samples.
  uint8_t y = 0;
  std::array<uint8_t, 2> refIdx = {kOrcListNotSearched, kOrcListNotSearched};
  std::array<OrcMv, 2> mv{};
};

struct OrcMbSearchResult {
  int32_t cost = kOrcNoSearchCost;
  uint32_t sad = 0;     // The distortion in `cost`,
  uint32_t mvBits = 0;  // and what the whole-sample search charged for vectors.
  int partitionCount = 0;
  std::array<OrcMbSearchPartition, 16> partitions;

  std::span<OrcMbSearchPartition> Partitions() { return std::span(partitions).first(partitionCount); }
  std::span<const OrcMbSearchPartition> Partitions() const { return std::span(partitions).first(partitionCount); }
};

struct OrcMbSearchMap {
  int mbWidth = 0;
  int mbHeight = 0;
  OrcBuffer<OrcMbSearchResult> results;  // In raster order.
  std::array<int, 2> maxRefIdx{};        // The highest chosen in each list.
  bool valid = false;                    // A pre-search has filled the results.
  uint32_t sadTotal = UINT32_MAX;
  int32_t sadMean = -1;
};

// Width and height are in samples.
[[nodiscard]] OrcStatus OrcMbSearchMapCreate(OrcMbSearchMap& map, int width, int height);
void OrcMbSearchMapReset(OrcMbSearchMap& map);

// Sets sadTotal and sadMean of a valid map.
void OrcMbSearchMapAverages(OrcMbSearchMap& map);

// No cost, no partitions and no references; the rest stays.
void OrcMbSearchResultReset(OrcMbSearchResult& result);

// Cuts the macroblock into partitions of one shape. Those below 8x8 get no offsets.
void OrcMbSearchResultInitShape(OrcMeShape shape, OrcMbSearchResult& result);

// One 16x16 partition with the zero vector into the first picture of list 0.
void OrcMbSearchResultInitL0(OrcMbSearchResult& result);

// The whole record, or with `partial` neither mvBits nor the partitions that are not in use.
void OrcMbSearchResultCopy(bool partial, const OrcMbSearchResult& source, OrcMbSearchResult& destination);

// Whether all partitions have the same motion.
bool OrcMbSearchResultUniform(const OrcMbSearchResult& result);

}  // namespace orcane
