#include <algorithm>

#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/common/dsp/sse2.h"
#include "orcane/encoder/motion/half_pel.h"

namespace orcane {
namespace {

using namespace sse2;

// The unrounded vertical sums of this many columns are kept for the centre samples.
constexpr int kSpanColumns = 512;

template <auto Widen>
ORC_INLINE Words SixTapOf(const __m128i (&taps)[6]) {
  return OrcSixTap(Widen(taps[0]), Widen(taps[1]), Widen(taps[2]), Widen(taps[3]), Widen(taps[4]), Widen(taps[5]));
}

// The filter's sums for 16 samples, with taps `step` bytes apart.
struct Sums {
  Words low, high;

  ORC_INLINE Sums(const uint8_t* at, ptrdiff_t step) {
    const __m128i taps[6] = {Load<16>(at - 2 * step), Load<16>(at - step),     Load<16>(at),
                             Load<16>(at + step),     Load<16>(at + 2 * step), Load<16>(at + 3 * step)};
    low = SixTapOf<WidenLow>(taps);
    high = SixTapOf<WidenHigh>(taps);
  }

  ORC_INLINE __m128i Rounded() const { return PackPixels((low + 16) >> 5, (high + 16) >> 5); }
};

// (a - 5b + 20c + 512) >> 10 in 16 bits, as (((((a - b) >> 2) - b + c) >> 2) + c + 32) >> 6. The one sum that can
// overflow saturates, and only where the result is clipped anyway.
ORC_INLINE Words Centre(const int16_t* sums) {
  const auto pair = [&](int before, int after) {
    return Words{Load<16>(sums + before)} + Words{Load<16>(sums + after)};
  };
  const Words a = pair(-2, 3), b = pair(-1, 2), c = pair(0, 1);
  const Words inner = {_mm_adds_epi16((((a - b) >> 2) - b).v, c.v)};
  return ((inner >> 2) + c + 32) >> 6;
}

void InterpolateSpan(const OrcHalfPelTargets& out, Block<const uint8_t> full, int left, int y, int width) {
  alignas(16) int16_t verticalSums[kSpanColumns + 2 * kHalfPelSideReach];
  int16_t* sums = verticalSums + kHalfPelSideReach;
  const uint8_t* row = &full(left, y);
  uint8_t* horizontal = &out.horizontal(left, y);
  uint8_t* vertical = &out.vertical(left, y);
  uint8_t* centre = &out.centre(left, y);

  StoreAligned(sums - 8, Sums(row - 8, full.stride).low.v);
  StoreAligned(sums + width, Sums(row + width - 8, full.stride).high.v);
  for (int x = 0; x < width; x += 16) {
    const Sums column(row + x, full.stride);
    StoreAligned(sums + x, column.low.v);
    StoreAligned(sums + x + 8, column.high.v);
    StoreAligned(vertical + x, column.Rounded());
  }
  for (int x = 0; x < width; x += 16) {
    StoreAligned(horizontal + x, Sums(row + x, 1).Rounded());
    StoreAligned(centre + x, PackPixels(Centre(sums + x), Centre(sums + x + 8)));
  }
}

}  // namespace

void OrcSubpelPlanesKernel_SSE2(const OrcHalfPelTargets& out, Block<const uint8_t> full, int width, int rows) {
  for (int y = 0; y < rows; ++y)
    for (int left = 0; left < width; left += kSpanColumns)
      InterpolateSpan(out, full, left, y, std::min(kSpanColumns, width - left));
}

}  // namespace orcane
