/*
 * Runs a 3x3 filter over the inner samples of a luma plane in place. One shared loop supplies each
 * sample's unfiltered neighbourhood, and an unsharp mask or a median turns it into the new value;
 * the single-sample median uses the same kernel without writing. The scratch must hold two rows of
 * the frame's width and is overwritten.
 */
#include "orcane/encoder/preanalysis/filters/filters_3x3.h"

#include <algorithm>
#include <cstdlib>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

// The unfiltered samples around one; each pointer is to the middle of three.
struct Neighbourhood {
  const uint8_t* above;
  const uint8_t* row;
  const uint8_t* below;
};

template <class Filter>
void FilterInterior(const OrcPlaneView& frame, std::span<uint8_t> scratch, Filter filter) {
  const int width = frame.width;
  uint8_t* above = scratch.data();
  uint8_t* row = above + width;
  std::copy_n(frame.luma.Row(0), width, above);
  for (int y = 1; y < frame.height - 1; ++y) {
    uint8_t* const out = frame.luma.Row(y);
    const uint8_t* const below = frame.luma.Row(y + 1);
    // The row is saved before it is overwritten, and the swap below makes that copy the next row's
    // `above`. The row below needs no copy, as it has not been filtered yet.
    std::copy_n(out, width, row);
    for (int x = 1; x < width - 1; ++x) out[x] = filter(Neighbourhood{above + x, row + x, below + x});
    std::swap(above, row);
  }
}

int BinomialBlur(Neighbourhood around) {
  const auto taps = [](const uint8_t* middle) { return middle[-1] + 2 * middle[0] + middle[1]; };
  return (taps(around.above) + 2 * taps(around.row) + taps(around.below)) >> 4;
}

// Leaves out the lower right sample, so that the divisor is a power of two.
int BoxBlur(Neighbourhood around) {
  const auto sum = [](const uint8_t* middle) { return middle[-1] + middle[0] + middle[1]; };
  return (sum(around.above) + sum(around.row) + around.below[-1] + around.below[0]) >> 3;
}

// The median of nine is that of the rows' largest minimum, median median and smallest maximum.
uint8_t MedianOf(Neighbourhood around) {
  const auto low = [](const uint8_t* middle) { return std::min({middle[-1], middle[0], middle[1]}); };
  const auto high = [](const uint8_t* middle) { return std::max({middle[-1], middle[0], middle[1]}); };
  const auto median = [](const uint8_t* middle) { return Median(middle[-1], middle[0], middle[1]); };
  return static_cast<uint8_t>(Median(std::max({low(around.above), low(around.row), low(around.below)}),
                                     Median(median(around.above), median(around.row), median(around.below)),
                                     std::min({high(around.above), high(around.row), high(around.below)})));
}

}  // namespace

void OrcPreUnsharp3x3(const OrcPlaneView& frame, int mode, std::span<uint8_t> scratch) {
  constexpr int kModes = 32;
  if (mode < 1) return;
  mode = std::min(mode, kModes);
  const bool strong = mode > kModes / 2;
  // Falls from 20 at mode 1 to 4 at mode 32; mode 16 gives 17 / 2 + 4 = 12.
  const int threshold = (kModes + 1 - mode) / 2 + 4;
  FilterInterior(frame, scratch, [strong, threshold](Neighbourhood around) {
    const int detail = *around.row - (strong ? BoxBlur(around) : BinomialBlur(around));
    // At mode 16 a detail of 5 is left alone, since 10 < 12, while 6 adds 3. Above mode 16 the
    // full detail is added.
    return ClipPixel(*around.row + (2 * std::abs(detail) < threshold ? 0 : strong ? detail : detail >> 1));
  });
}

void OrcPreMedian3x3(const OrcPlaneView& frame, std::span<uint8_t> scratch) {
  FilterInterior(frame, scratch, [](Neighbourhood around) { return MedianOf(around); });
}

uint8_t OrcPreMedian3x3At(Block<const uint8_t> plane, int x, int y) {
  // Reads the eight neighbours too, so the position must not be on the plane's border.
  return MedianOf({&plane(x, y - 1), &plane(x, y), &plane(x, y + 1)});
}

}  // namespace orcane
