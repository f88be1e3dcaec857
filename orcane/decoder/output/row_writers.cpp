/*
 * Portable kernels that write two luma rows and their chroma row, one sample at a time, for any
 * width. Each sample passes through the optional luma table, then Treat, then Store, while the
 * untreated values are summed to place the next pair's noise. Layout and treatment are template
 * arguments, so the table at the end holds one function for each combination.
 */
#include "orcane/decoder/output/row_writers.h"

#include <algorithm>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

constexpr int kChromaRow = 2;

template <OrcSampleTreatment Treatment>
uint8_t Treat(uint8_t sample, int noise, OrcRangeMapping range) {
  if constexpr (Treatment == kConvertRange) {
    // Full-scale luma with noise 251 gives (56100 + 502 - 256) >> 8 = 220, and 236 is cut to 235;
    // sample 0 with noise 5 would go negative and is held at 16.
    const int scaled = std::max(range.scale * sample + 2 * noise - 256, 0) >> 8;
    return static_cast<uint8_t>(std::min(scaled + kVideoRangeFloor, range.ceiling));
  } else if constexpr (Treatment == kDitherSamples) {
    // Code 1 adds 1 - 0, code 2 adds 0 - 1.
    return ClipPixel(sample + (noise & 1) - (noise >> 1));
  } else {
    return sample;
  }
}

template <OrcOutputLayout Layout>
void Store(const OrcRowPair& rows, int row, int x, uint8_t sample) {
  if constexpr (Layout == kBiplanarLayout) {
    rows.destination[row][x] = sample;
  } else if (row == kChromaRow) {
    rows.destination[0][2 * x] = rows.destination[1][2 * x] = sample;
  } else {
    rows.destination[row][2 * x + 1] = sample;
  }
}

template <OrcOutputLayout Layout, OrcSampleTreatment Treatment>
uint32_t WriteRowPair(const OrcRowPair& rows) {
  uint32_t sum = 0;
  for (int row = 0; row < 3; ++row) {
    const uint8_t* table = row == kChromaRow ? nullptr : rows.lumaTable;
    const OrcRangeMapping range = row == kChromaRow ? kChromaRange : kLumaRange;
    for (int x = 0; x < rows.width; ++x) {
      const uint8_t sample = table ? table[rows.source[row][x]] : rows.source[row][x];
      // Wrapping before the row offset is added keeps the index within 4095 + 32 + 15 = 4142,
      // inside the table's 48 extra bytes.
      const uint32_t step = (rows.position + x / 16 * kDitherStep) & kDitherPositionMask;
      Store<Layout>(rows, row, x, Treat<Treatment>(sample, rows.noise[step + 16 * row + x % 16], range));
      sum += sample << (x % 2 * 8);
    }
  }
  return Treatment == kCopySamples ? 0 : sum & kDitherPositionMask;
}

}  // namespace

const OrcRowWriters kRowWriters = {{
    {WriteRowPair<kBiplanarLayout, kCopySamples>, WriteRowPair<kBiplanarLayout, kConvertRange>,
     WriteRowPair<kBiplanarLayout, kDitherSamples>},
    {WriteRowPair<kPackedLayout, kCopySamples>, WriteRowPair<kPackedLayout, kConvertRange>,
     WriteRowPair<kPackedLayout, kDitherSamples>},
}};

}  // namespace orcane
