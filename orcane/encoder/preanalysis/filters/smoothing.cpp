#include "orcane/encoder/preanalysis/filters/smoothing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

constexpr uint16_t kLeastMeanStrength = 10;
constexpr uint16_t kMostMeanStrength = 2048;  // Nine such weights stay below 32768.
constexpr uint16_t kByGradient = 0;           // In place of a strength.

// The rows of OrcPreSmoothingRows. Each has a column of zeros on both sides, which stands for "no neighbour".
constexpr int kWindowRows = 3;
constexpr int kWeightRows = 0;
constexpr int kProductRows = kWeightRows + kWindowRows;
constexpr int kRowCount = kProductRows + kWindowRows;

struct FineMean {
  static uint16_t Product(int weight, int sample) { return static_cast<uint16_t>((weight * sample + 128) >> 8); }
  static uint8_t Of(int products, int weights, int centre) {
    return static_cast<uint8_t>((products + Product(32768 - weights, centre) + 64) >> 7);
  }
};

struct CoarseMean {
  static uint16_t Product(int weight, int sample) { return static_cast<uint16_t>(weight * sample >> 9); }
  static uint8_t Of(int products, int weights, int centre) {
    return ClipPixel((products + ((16383 - weights) * centre >> 9) + 16) >> 5);
  }
};

// 16384 / (8 + Sobel magnitude). The quotient is exact in single precision, which vectorises where a table would not.
void OrcPreGradientWeightRow(Block<const uint8_t> source, uint16_t* __restrict weights, int width) {
  const uint8_t* const above = source.Row(-1);
  const uint8_t* const row = source.Row(0);
  const uint8_t* const below = source.Row(1);
  for (int x = 1; x < width - 1; ++x) {
    const int falling = below[x + 1] - above[x - 1];
    const int rising = above[x + 1] - below[x - 1];
    const auto across = static_cast<int16_t>(falling + rising + 2 * (row[x + 1] - row[x - 1]));
    const auto down = static_cast<int16_t>(falling - rising + 2 * (below[x] - above[x]));
    weights[x] = static_cast<uint16_t>(16384.0f / static_cast<float>(8 + std::abs(across) + std::abs(down)));
  }
  weights[0] = weights[1];
  weights[width - 1] = weights[width - 2];
}

// The weights of a pass of fixed strength.
void OrcPreWeightRowFill(uint16_t strength, uint16_t* weights, int width) { std::fill_n(weights, width, strength); }

using WindowRows = std::array<const uint16_t*, kWindowRows>;

uint16_t SumAround(const WindowRows& rows, int x) {
  int sum = 0;
  for (const uint16_t* row : rows) sum += row[x - 1] + row[x] + row[x + 1];
  return static_cast<uint16_t>(sum);
}

template <class Mean>
void OrcPreWeightedMeanRow(WindowRows weights, WindowRows products, uint8_t* __restrict row, int width) {
  for (int x = 0; x < width; ++x) row[x] = Mean::Of(SumAround(products, x), SumAround(weights, x), row[x]);
}

// Where a row's weights and weighted samples are, three rows of each in turn. The first and the last row borrow the
// weights of their neighbours, and the rows beyond the picture are its edge rows.
uint16_t* WeightsOf(Block<uint16_t> rows, int y, int last) {
  return rows.Row(kWeightRows + std::clamp(y, 1, last - 1) % kWindowRows);
}
uint16_t* ProductsOf(Block<uint16_t> rows, int y, int last) {
  return rows.Row(kProductRows + std::clamp(y, 0, last) % kWindowRows);
}

// The mean of row y, once the weights and products of the rows around it are there.
template <class Mean>
void OrcPreSmoothRowStep(Block<uint16_t> rows, const OrcPlaneView& frame, int y) {
  const int last = frame.height - 1;
  OrcPreWeightedMeanRow<Mean>({WeightsOf(rows, y - 1, last), WeightsOf(rows, y, last), WeightsOf(rows, y + 1, last)},
                              {ProductsOf(rows, y - 1, last), ProductsOf(rows, y, last), ProductsOf(rows, y + 1, last)},
                              frame.luma.Row(y), frame.width);
}

// A sample's weighted value is the same in all nine windows that hold it, so it is formed once, a row ahead of the
// means; by then no row that its gradient reads has been overwritten.
template <class Mean>
void SmoothOnce(Block<uint16_t> rows, const OrcPlaneView& frame, uint16_t strength) {
  const int width = frame.width;
  const int last = frame.height - 1;
  const auto weigh = [&](int y) {
    if (strength == kByGradient) return OrcPreGradientWeightRow(frame.luma.At(0, y), WeightsOf(rows, y, last), width);
    OrcPreWeightRowFill(strength, WeightsOf(rows, y, last), width);
  };
  const auto multiply = [&](int y) {
    uint16_t* const weights = WeightsOf(rows, y, last);
    std::transform(weights, weights + width, frame.luma.Row(y), ProductsOf(rows, y, last),
                   [](uint16_t weight, uint8_t sample) { return Mean::Product(weight, sample); });
  };

  for (int y = 0; y <= last; ++y) {
    if (y + 1 < last) weigh(y + 1);
    if (y == 0) multiply(0);
    if (y < last) multiply(y + 1);
    OrcPreSmoothRowStep<Mean>(rows, frame, y);
  }
}

}  // namespace

OrcStatus OrcPreSmoothingRowsCreate(OrcPreSmoothingRows& rows, int width) {
  return rows.values.AllocateCleared(kRowCount * (width + 2));
}

void OrcPreRowFilter(OrcPreSmoothingRows& rows, const OrcPlaneView& frame, int diffusionIterations,
                     std::span<const uint16_t> strengths, OrcPreMean mean) {
  const Block<uint16_t> block = {rows.values.data() + 1, frame.width + 2};
  const auto smooth = mean == OrcPreMean::kFine ? SmoothOnce<FineMean> : SmoothOnce<CoarseMean>;
  for (int pass = 0; pass < diffusionIterations; ++pass) smooth(block, frame, kByGradient);
  for (const uint16_t strength : strengths) {
    if (strength < kLeastMeanStrength || strength > kMostMeanStrength) break;
    smooth(block, frame, strength);
  }
}

}  // namespace orcane
