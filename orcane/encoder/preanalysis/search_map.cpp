/*
 * Sets up, resets and compares the per-macroblock results of the pre-search. A map is created once
 * and reset before reuse; its averages are taken only after a search has filled the results and
 * marked the map valid. Partition records beyond partitionCount may hold old data.
 */
#include "orcane/encoder/preanalysis/search_map.h"

#include <algorithm>

#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/mb_stats.h"

namespace orcane {

OrcStatus OrcMbSearchMapCreate(OrcMbSearchMap& map, int width, int height) {
  map = {.mbWidth = DivideRoundingUp(width, kMbSize), .mbHeight = DivideRoundingUp(height, kMbSize)};
  ORC_TRY(map.results.AllocateCleared(map.mbWidth * map.mbHeight));
  OrcMbSearchMapReset(map);
  return OrcOk;
}

void OrcMbSearchMapReset(OrcMbSearchMap& map) {
  map.valid = false;
  map.sadTotal = UINT32_MAX;
  for (OrcMbSearchResult& result : map.results) OrcMbSearchResultReset(result);
}

void OrcMbSearchMapAverages(OrcMbSearchMap& map) {
  if (!map.valid) return;
  // The reset value is UINT32_MAX, so the sum has to start again from zero.
  map.sadTotal = 0;
  for (const OrcMbSearchResult& result : map.results) map.sadTotal += result.sad;
  map.sadMean = static_cast<int32_t>(RoundedMean(map.sadTotal, map.mbWidth * map.mbHeight));
}

void OrcMbSearchResultReset(OrcMbSearchResult& result) {
  result.cost = kOrcNoSearchCost;
  result.partitionCount = 0;
  // Covers the unused partitions as well, since a later shape may bring more of them into use.
  for (OrcMbSearchPartition& partition : result.partitions) {
    partition.cost = kOrcNoSearchCost;
    partition.refIdx.fill(kOrcListNotSearched);
  }
}

void OrcMbSearchResultInitShape(OrcMeShape shape, OrcMbSearchResult& result) {
  OrcMbSearchResultReset(result);
  const int perRow = kMbSize / OrcMbShapeTable[shape].width;
  result.partitionCount = OrcMbShapeTable[shape].partitionCount;
  for (int i = 0; i < result.partitionCount; ++i) {
    OrcMbSearchPartition& partition = result.partitions[i];
    partition.shape = shape;
    // Relies on the smaller shapes coming after kShape8x8 in the enum; their x and y keep earlier
    // values. For 8x8, perRow is 2, so partition 3 lands at x = 8, y = 8.
    if (shape > kShape8x8) continue;
    partition.x = static_cast<uint8_t>(i % perRow * OrcMbShapeTable[shape].width);
    partition.y = static_cast<uint8_t>(i / perRow * OrcMbShapeTable[shape].height);
  }
}

void OrcMbSearchResultInitL0(OrcMbSearchResult& result) {
  result.cost = kOrcNoSearchCost;
  result.partitionCount = 1;
  // Replaces the whole record, so the vectors and offsets also return to zero.
  result.partitions[0] = {.refIdx = {0, kOrcListNotSearched}};
}

void OrcMbSearchResultCopy(bool partial, const OrcMbSearchResult& source, OrcMbSearchResult& destination) {
  if (!partial) {
    destination = source;
    return;
  }
  destination.cost = source.cost;
  destination.sad = source.sad;
  destination.partitionCount = source.partitionCount;
  std::copy_n(source.partitions.begin(), source.partitionCount, destination.partitions.begin());
}

bool OrcMbSearchResultUniform(const OrcMbSearchResult& result) {
  const auto used = result.Partitions();
  // Vectors of both lists are compared, even where a list was not searched. A result without
  // partitions counts as uniform.
  return std::all_of(used.begin(), used.end(), [&first = result.partitions[0]](const OrcMbSearchPartition& partition) {
    return partition.refIdx == first.refIdx && partition.mv == first.mv;
  });
}

}  // namespace orcane
