/*
 * Computes the three half-sample planes in strips of 16 columns, sharing each strip's vertical
 * sums between the vertical and centre samples.
 */
#include "orcane/encoder/motion/half_pel.h"

#include "orcane/common/arithmetic.h"
#include "orcane/common/dsp/inter_prediction.h"

namespace orcane {
namespace {

template <class T>
int SixTapAt(const T* at, ptrdiff_t step) {
  return OrcSixTap<int>(at[-2 * step], at[-step], at[0], at[step], at[2 * step], at[3 * step]);
}

}  // namespace

void OrcSubpelPlanesKernel_C(const OrcHalfPelTargets& out, Block<const uint8_t> full, int width, int rows) {
  constexpr int kColumns = 16;
  for (int y = 0; y < rows; ++y)
    for (int left = 0; left < width; left += kColumns) {
      int verticalSums[kTapsBefore + kColumns + kTapsAfter];
      // Shifted so that the horizontal taps can reach sums[-2] and sums[18].
      int* sums = verticalSums + kTapsBefore;
      for (int x = -kTapsBefore; x < kColumns + kTapsAfter; ++x) sums[x] = SixTapAt(&full(left + x, y), full.stride);
      for (int x = 0; x < kColumns; ++x) {
        out.horizontal(left + x, y) = ClipPixel((SixTapAt(&full(left + x, y), 1) + 16) >> 5);
        out.vertical(left + x, y) = ClipPixel((sums[x] + 16) >> 5);
        // The taps add up to 32, so filtering twice scales by 1024; rounding only here keeps the
        // intermediate precision.
        out.centre(left + x, y) = ClipPixel((SixTapAt(sums + x, 1) + 512) >> 10);
      }
    }
}

}  // namespace orcane
