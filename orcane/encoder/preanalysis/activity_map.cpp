#include "orcane/encoder/preanalysis/activity_map.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "orcane/common/partition.h"
#include "orcane/common/planes.h"

namespace orcane {
namespace {

constexpr int kFlatError = 5;
constexpr int kHighestLowQp = 34;

// The mean error, rounded down, of the Size x Size block at (left, top) against predict(x, y).
template <int Size, class Predict>
int MeanError(Block<const uint8_t> mb, int left, int top, Predict predict) {
  int sum = 0;
  for (int y = top; y < top + Size; ++y)
    for (int x = left; x < left + Size; ++x) sum += std::abs(mb(x, y) - predict(x, y));
  return sum / (Size * Size);
}

template <int Size, class Predict>
bool AllBlocksFit(Block<const uint8_t> mb, int threshold, Predict predict) {
  for (int top = 0; top < kMbSize; top += Size) {
    for (int left = 0; left < kMbSize; left += Size) {
      if (MeanError<Size>(mb, left, top, predict) > threshold) return false;
    }
  }
  return true;
}

template <int Size>
bool HasFlatColumns(Block<const uint8_t> mb, int threshold) {
  return AllBlocksFit<Size>(mb, threshold, [mb](int x, int) { return mb(x, 0); });
}

template <int Size>
bool HasFlatRows(Block<const uint8_t> mb, int threshold) {
  return AllBlocksFit<Size>(mb, threshold, [mb](int, int y) { return mb(0, y); });
}

uint32_t OrcMbActBlockSum(int rows, Block<const uint8_t> block, int columns) {
  uint32_t sum = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) sum += block(x, y);
  return sum;
}

void OrcMbActFillBlock(int rows, Block<uint8_t> block, uint8_t value, int columns) {
  for (int y = 0; y < rows; ++y) std::fill_n(block.Row(y), columns, value);
}

template <class Classify>
void ClassifyAll(OrcMbActivityMap& map, Block<const uint8_t> luma, Classify classify) {
  for (int y = 0, index = 0; y < map.mbRows_; ++y) {
    for (int x = 0; x < map.mbCols_; ++x, ++index) {
      map.records_[index].mbCode = classify(luma.At(kMbSize * x, kMbSize * y), index);
    }
  }
}

// Whether one of the macroblock's 8x8 variances is above `limit`.
bool IsTextured(const OrcBuffer<uint32_t>& variances, int index, uint32_t limit) {
  const uint32_t* const own = &variances[4 * index];
  return *std::max_element(own, own + 4) > limit;
}

void OrcMbActClassifyLowQp(OrcMbActivityMap& map, Block<const uint8_t> luma, const OrcBuffer<uint32_t>& variances,
                           uint32_t mean) {
  ClassifyAll(map, luma, [&](Block<const uint8_t> mb, int index) {
    if (IsTextured(variances, index, mean)) return OrcMbActivity::kTextured;
    const OrcMbActivity flat = OrcMbFlatTest(mb, kFlatError);
    return flat == OrcMbActivity::kUnclassified ? OrcMbActivity::kSmooth : flat;
  });
}

void OrcMbActClassifyHighQp(OrcMbActivityMap& map, Block<const uint8_t> luma, const OrcBuffer<uint32_t>& variances,
                            uint32_t limit) {
  ClassifyAll(map, luma, [&](Block<const uint8_t>, int index) {
    return IsTextured(variances, index, limit) ? OrcMbActivity::kUnclassified : OrcMbActivity::kSmoothAtHighQp;
  });
}

}  // namespace

OrcStatus OrcMbActivityMapCreate(OrcMbActivityMap& map, int mbCols, int mbRows) {
  map.mbCols_ = mbCols;
  map.mbRows_ = mbRows;
  return map.records_.AllocateCleared(mbCols * mbRows);
}

OrcMbActivity OrcMbFlatTest(Block<const uint8_t> mb, int threshold) {
  // Column 0 and row 0, whose first sample counts twice.
  const auto border = static_cast<int>(OrcMbActBlockSum(kMbSize, mb, 1) + OrcMbActBlockSum(1, mb, kMbSize));
  if (AllBlocksFit<4>(mb, threshold, [border](int, int) { return border / (2 * kMbSize); }))
    return OrcMbActivity::kFlat;
  if (HasFlatColumns<4>(mb, threshold)) return OrcMbActivity::kFlatColumns;
  return HasFlatRows<4>(mb, threshold) ? OrcMbActivity::kFlatRows : OrcMbActivity::kUnclassified;
}

void OrcMbActivityMapApply(OrcMbActivityMap& map, Block<const uint8_t> luma, int qp, const OrcPreMbStats& stats) {
  const OrcBuffer<uint32_t>& variances = stats.blkVar8x8_;
  const auto mean =
      static_cast<uint32_t>(std::accumulate(variances.begin(), variances.end(), uint64_t{0}) / variances.size());
  if (qp <= kHighestLowQp) return OrcMbActClassifyLowQp(map, luma, variances, mean);
  OrcMbActClassifyHighQp(map, luma, variances, mean * (16 + 5 * (qp - kHighestLowQp)) / 16);
}

void OrcMbActivityMapFlatTestAll(OrcMbActivityMap& map, Block<const uint8_t> luma) {
  ClassifyAll(map, luma, [](Block<const uint8_t> mb, int) { return OrcMbFlatTest(mb, kFlatError); });
}

void OrcMbActivityMapDirectional(OrcMbActivityMap& map, Block<const uint8_t> luma) {
  ClassifyAll(map, luma, [](Block<const uint8_t> mb, int) {
    const bool columns = HasFlatColumns<kMbSize>(mb, kFlatError);
    if (HasFlatRows<kMbSize>(mb, kFlatError)) return columns ? OrcMbActivity::kFlat : OrcMbActivity::kFlatRows;
    return columns ? OrcMbActivity::kFlatColumns : OrcMbActivity::kUnclassified;
  });
}

void OrcMbActivityMapPaint(const OrcMbActivityMap& map, Block<uint8_t> destination) {
  for (int y = 0, index = 0; y < map.mbRows_; ++y) {
    for (int x = 0; x < map.mbCols_; ++x, ++index) {
      const OrcMbActRecord& record = map.records_[index];
      const Block<uint8_t> mb = destination.At(kMbSize * x, kMbSize * y);
      if (record.mbCode < OrcMbActivity::kFirstByBlocks || record.mbCode > OrcMbActivity::kTextured) {
        OrcMbActFillBlock(kMbSize, mb, static_cast<uint8_t>(record.mbCode), kMbSize);
        continue;
      }
      for (int block = 0; block < 16; ++block) {
        OrcMbActFillBlock(4, mb.At(4 * OrcBlockX(block), 4 * OrcBlockY(block)), record.blkCode[block], 4);
      }
    }
  }
}

}  // namespace orcane
