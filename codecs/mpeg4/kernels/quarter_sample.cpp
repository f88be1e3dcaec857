#include "codecs/mpeg4/kernels/quarter_sample.h"

namespace kestrix::mpeg4 {
namespace {

// The sample `quarters` quarters behind sample i of a line of kSize + 1 samples, `step` apart.
template <int kSize>
uint8_t Interpolate(const uint8_t* line, ptrdiff_t step, int i, int quarters, int rounding) {
  const auto p = [&](int n) { return line[(n < 0 ? -1 - n : n > kSize ? 2 * kSize + 1 - n : n) * step]; };
  if (quarters == 0) return p(i);
  const int sum = 20 * (p(i) + p(i + 1)) - 6 * (p(i - 1) + p(i + 2)) + 3 * (p(i - 2) + p(i + 3)) - p(i - 3) - p(i + 4);
  const uint8_t half = ClipSample((sum + 16 - rounding) >> 5);
  if (quarters == 2) return half;
  return static_cast<uint8_t>((half + p(quarters == 1 ? i : i + 1) + 1 - rounding) >> 1);
}

// The horizontal pass, over the kSize + 1 rows that the vertical one reads, into rows of kSize samples.
template <int kSize>
void MPEG4Core_QpelFilterRows(const uint8_t* reference, ptrdiff_t stride, Fraction fraction, uint8_t* rows) {
  for (int y = 0; y <= kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      rows[y * kSize + x] = Interpolate<kSize>(reference + y * stride, 1, x, fraction.x, fraction.rounding);
}

template <int kSize>
void MPEG4Core_QpelFilterColumns(const uint8_t* rows, Fraction fraction, Area destination) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      destination.Row(y)[x] = Interpolate<kSize>(rows + x, kSize, y, fraction.y, fraction.rounding);
}

}  // namespace

template <int kSize>
void MPEG4Core_PredictQpel(Area destination, const uint8_t* reference, Fraction fraction) {
  uint8_t rows[(kSize + 1) * kSize];
  MPEG4Core_QpelFilterRows<kSize>(reference, destination.stride, fraction, rows);
  MPEG4Core_QpelFilterColumns<kSize>(rows, fraction, destination);
}

template void MPEG4Core_PredictQpel<kBlockSize>(Area, const uint8_t*, Fraction);
template void MPEG4Core_PredictQpel<kMbSize>(Area, const uint8_t*, Fraction);

}  // namespace kestrix::mpeg4
