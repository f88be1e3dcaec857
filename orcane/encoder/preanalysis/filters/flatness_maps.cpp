/*
 * Holds a flatness value per macroblock on two grids and lowers the qp where that value is
 * positive. The maps must be created before they are filled, adjusted by or dumped.
 */
#include "orcane/encoder/preanalysis/filters/flatness_maps.h"

#include <algorithm>
#include <cstdio>

#include "orcane/common/planes.h"
#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/os/new_file.h"

namespace orcane {
namespace {

constexpr std::array<uint8_t, 52> kOffsetByQp = {0,  0,  0,  0,  1,  1,  2,  3,  4,  5,  6,  6,  10, 10, 10, 10, 10, 10,
                                                 10, 10, 14, 14, 16, 16, 18, 18, 18, 19, 20, 20, 21, 22, 23, 24, 24, 24,
                                                 24, 20, 16, 14, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 2,  0};

}  // namespace

OrcStatus OrcPreMbMapSetCreate(OrcPreMbMapSet& set, int mbHeight, int mbWidth) {
  set.mbWidth = mbWidth;
  set.mbHeight = mbHeight;
  for (OrcBuffer<int32_t>& map : set.maps) ORC_TRY(map.AllocateCleared(mbWidth * mbHeight));
  return OrcOk;
}

void OrcPreMbMapFill(OrcPreMbMapSet& set, uint8_t byte) {
  // The product repeats the byte four times: 0xFF gives 0xFFFFFFFF, which is -1, or kOrcNotFlat.
  const auto value = static_cast<int32_t>(byte * 0x01010101u);
  for (OrcBuffer<int32_t>& map : set.maps) std::fill(map.begin(), map.end(), value);
}

int OrcPreMbQpAdjust(const OrcPreMbMapSet& set, int mbAddr, int qp) {
  qp = OrcQpClip(qp);
  // A set never created has size 0 x 0, so every address returns here before a map is read.
  if (mbAddr < 0 || mbAddr >= set.mbWidth * set.mbHeight) return qp;
  const auto offset = [&](int grid) { return set.maps[grid][mbAddr] > 0 ? kOffsetByQp[qp] : 0; };
  // The shifted grid counts a quarter. At qp 28 the offset is 20: both grids flat give 28 - (20 +
  // 5) / 4 = 22, the second alone 27.
  return qp - (offset(0) + offset(1) / 4) / 4;
}

void OrcPreDumpMbMap(const OrcPreMbMapSet& set, uint32_t frameNumber) {
  constexpr int kFlatGrey = 200;
  char path[64];
  std::snprintf(path, sizeof path, "/tmp/mbmap_%05u_%dx%d.raw", frameNumber, set.mbWidth * kMbSize,
                set.mbHeight * kMbSize);
  std::FILE* const file = OrcCreateNewFile(path);
  if (!file) return;
  for (const int32_t flatness : set.maps[0]) std::fputc(flatness > 0 ? kFlatGrey : 0, file);
  std::fclose(file);
}

}  // namespace orcane
