/*
 * Builds inter prediction blocks in plain C++: luma at quarter-sample positions, bilinear chroma,
 * and the averaging and weighting of predictions. HalfPel makes the whole and half positions, and
 * OrcMcDecLumaPos averages two of its results for a quarter position. The kernels that join two
 * predictions take the first from dst, so it must be there before they run. OrcInterTable collects
 * the kernels by width, while OrcFetchClamped separately copies source areas that may reach past
 * the plane's edges.
 */
#include "orcane/common/dsp/inter_prediction.h"

#include <algorithm>
#include <cstring>

#include "orcane/common/arithmetic.h"
#include "orcane/common/dsp/inter_table.h"

namespace orcane {
namespace {

// Gives the half position between p[0] and p[step], reading from two steps before p to three
// after. The sum has a gain of 32, which the callers round and shift away.
template <class T>
int SixTapAt(const T* p, ptrdiff_t step) {
  return OrcSixTap<int>(p[-2 * step], p[-step], p[0], p[step], p[2 * step], p[3 * step]);
}

template <int kWidth>
struct PortableKernels {
  // A value is computed before its byte is written, so dst may also be an input if `sample` reads
  // it only at (x, y).
  template <class Sample>
  static void ForEach(Block<uint8_t> dst, int rows, Sample sample) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < kWidth; ++x) dst(x, y) = ClipPixel(sample(x, y));
  }

  // Positions G, b, h and j of Figure 8-4, by whether they lie between columns and between rows.
  [[gnu::noinline]] static void HalfPel(Block<uint8_t> dst, Block<const uint8_t> src, int rows, bool halfX,
                                        bool halfY) {
    if (halfX && halfY) {
      // Rows -2 to rows + 2, at most 21, since the vertical pass reaches two rows up and three
      // down. b1 begins at row 0.
      int16_t sums[16 + 5][kWidth];
      const Block<int16_t> b1 = {sums[2], kWidth};
      for (int y = -2; y < rows + 3; ++y)
        for (int x = 0; x < kWidth; ++x) sums[y + 2][x] = static_cast<int16_t>(SixTapAt(&src(x, y), 1));
      // Both passes have a gain of 32, so 1024 is divided out once; rounding in between would
      // change the result.
      ForEach(dst, rows, [&](int x, int y) { return (SixTapAt(&b1(x, y), kWidth) + 512) >> 10; });
    } else if (halfX || halfY) {
      const ptrdiff_t step = halfX ? 1 : src.stride;
      ForEach(dst, rows, [&](int x, int y) { return (SixTapAt(&src(x, y), step) + 16) >> 5; });
    } else {
      OrcMcDecLumaCopy(dst, src, rows);
    }
  }

  static void OrcMcDecLumaCopy(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
    for (int y = 0; y < rows; ++y) std::memcpy(dst.Row(y), src.Row(y), kWidth);
  }

  // A quarter position is the mean of the two nearest whole or half positions; on a diagonal, of the two half ones.
  template <int kX, int kY>
  static void OrcMcDecLumaPos(Block<uint8_t> dst, Block<const uint8_t> src, int rows) {
    // Positions count half samples, so 2 is the next whole sample. For kX = 3, kY = 0 the mean is
    // that of (1, 0) and (2, 0).
    const auto predict = [&](Block<uint8_t> to, int halvesX, int halvesY) {
      HalfPel(to, src.At(halvesX / 2, halvesY / 2), rows, halvesX % 2, halvesY % 2);
    };
    if (kX % 2 == 0 && kY % 2 == 0) return predict(dst, kX / 2, kY / 2);
    uint8_t samples[16 * kWidth];
    const Block<uint8_t> other = {samples, kWidth};
    // For kX = 3, kY = 1 these are the horizontal half at (1, 0) and the vertical half at (2, 1),
    // one column on.
    if (kX % 2 == 1 && kY % 2 == 1) {
      predict(dst, 1, kY - 1);
      predict(other, kX - 1, 1);
    } else {
      predict(dst, kX / 2, kY / 2);
      predict(other, (kX + 1) / 2, (kY + 1) / 2);
    }
    OrcMcDecReconBi(dst, other, rows);
  }

  static void OrcMcDecChromaBilin(Block<uint8_t> dst, Block<const uint8_t> src, int rows, int fraction) {
    if (fraction == 0) return OrcMcDecLumaCopy(dst, src, rows);
    const OrcMcChromaWeights& w = kOrcMcChromaWeights[fraction];
    // The same component of the next CbCr pair is two bytes away.
    ForEach(dst, rows, [&](int x, int y) {
      return (w.a[0] * src(x, y) + w.b[0] * src(x + 2, y) + w.c[0] * src(x, y + 1) + w.d[0] * src(x + 2, y + 1) + 32) >>
             6;
    });
  }

  [[gnu::noinline]] static void OrcMcDecReconBi(Block<uint8_t> dst, Block<const uint8_t> other, int rows) {
    ForEach(dst, rows, [&](int x, int y) { return (dst(x, y) + other(x, y) + 1) >> 1; });
  }

  static void OrcMcDecWeightUniChroma(Block<uint8_t> dst, Block<const uint8_t> src, int rows,
                                      const OrcSampleWeights& w) {
    // This form gives 0 for logWD 0, where a shift by logWD - 1 would be undefined.
    const int rounding = (1 << w.logWD) >> 1;
    ForEach(dst, rows,
            [&](int x, int y) { return ((src(x, y) * w.weight[0][x & 1] + rounding) >> w.logWD) + w.offset[x & 1]; });
  }

  static void OrcMcDecWeightBiChroma(Block<uint8_t> dst, Block<const uint8_t> src, int rows,
                                     const OrcSampleWeights& w) {
    ForEach(dst, rows, [&](int x, int y) {
      const int sum = dst(x, y) * w.weight[0][x & 1] + src(x, y) * w.weight[1][x & 1];
      // With both weights 32 and logWD 5, samples 100 and 51 give (4832 + 32) >> 6 = 76.
      return ((sum + (1 << w.logWD)) >> (w.logWD + 1)) + w.offset[x & 1];
    });
  }
};

// Fraction 19 has xFrac 3 and yFrac 2, hence a = 30, b = 18, c = 10 and d = 6.
constexpr std::array<OrcMcChromaWeights, 64> ChromaWeights() {
  std::array<OrcMcChromaWeights, 64> table = {};
  for (int fraction = 0; fraction < 64; ++fraction) {
    const int xFrac = fraction & 7, yFrac = fraction >> 3;
    OrcMcChromaWeights& w = table[fraction];
    std::fill_n(w.a, 8, static_cast<int16_t>((8 - xFrac) * (8 - yFrac)));
    std::fill_n(w.b, 8, static_cast<int16_t>(xFrac * (8 - yFrac)));
    std::fill_n(w.c, 8, static_cast<int16_t>((8 - xFrac) * yFrac));
    std::fill_n(w.d, 8, static_cast<int16_t>(xFrac * yFrac));
  }
  return table;
}

}  // namespace

constinit const std::array<OrcMcChromaWeights, 64> kOrcMcChromaWeights = ChromaWeights();

constinit const OrcInterKernels kOrcInterKernelsPortable = OrcInterTable<PortableKernels>::Make();

// For CbCr pairs, area.x, area.width and width must be even, or the copies would split pairs.
template <int kSampleBytes>
void OrcFetchClamped(Block<uint8_t> dst, Block<const uint8_t> plane, int width, int height, OrcRect area) {
  // The columns begin .. end - 1 of the area lie inside the plane.
  const int begin = Clip3(0, area.width, -area.x), end = Clip3(begin, area.width, width - area.x);
  // In a plane 100 bytes wide, a 9-byte area at x = -3 has begin 3 and end 9; at x = 96 it has
  // begin 0 and end 4.
  for (int y = 0; y < area.height; ++y) {
    const uint8_t* from = plane.Row(Clip3(0, height - 1, area.y + y));
    uint8_t* to = dst.Row(y);
    for (int x = 0; x < begin; x += kSampleBytes) std::memcpy(to + x, from, kSampleBytes);
    if (begin < end) std::memcpy(to + begin, from + (area.x + begin), end - begin);
    for (int x = end; x < area.width; x += kSampleBytes) std::memcpy(to + x, from + width - kSampleBytes, kSampleBytes);
  }
}

// The body is visible only here, so each sample size in use needs its own instantiation.
template void OrcFetchClamped<1>(Block<uint8_t>, Block<const uint8_t>, int, int, OrcRect);
template void OrcFetchClamped<2>(Block<uint8_t>, Block<const uint8_t>, int, int, OrcRect);

}  // namespace orcane
