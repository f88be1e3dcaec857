/*
 * Computes the distortion measures sample by sample in plain C++ and gathers them in a kernel
 * table. Each measure compares the source with Predicted, the rounded average of a pair's two
 * blocks; DifferenceOf joins the two into a function of position that the SAD, SSD and Hadamard
 * loops call. Plain blocks take the same path through OrcPlanePair::Of. WithShapeKernels expands
 * Measures for each shape, while the functions after it fill the remaining entries.
 */
#include "orcane/encoder/distortion/me_kernels.h"

#include <cstdlib>

#include "orcane/common/partition.h"
#include "orcane/encoder/distortion/me_kernel_table.h"

namespace orcane {
namespace {

// Halves round up: 10 and 11 give (10 + 11 + 1) >> 1 = 11. If both pointers are equal, the sample
// returns unchanged, so a single block needs no branch.
uint8_t Predicted(const OrcPlanePair& pair, int x, int y) {
  const ptrdiff_t offset = y * pair.stride + x;
  return static_cast<uint8_t>((pair.first[offset] + pair.second[offset] + 1) >> 1);
}

// Source minus prediction, as a function of the position.
auto DifferenceOf(const uint8_t* source, const OrcPlanePair& pair) {
  // The pair is captured by value because callers pass temporaries, which are gone before the
  // returned function is called.
  return [=](int x, int y) { return MbBlock(source)(x, y) - Predicted(pair, x, y); };
}

// The sum of the magnitudes of the Hadamard coefficients of the block at (left, top). Taking rows and columns apart is
// the same as one transform of all the values in a line.
template <int Size, class Difference>
uint32_t HadamardSum(const Difference& difference, int left, int top) {
  constexpr int kCount = Size * Size;
  int values[kCount];
  for (int i = 0; i < kCount; ++i) values[i] = difference(left + i % Size, top + i / Size);
  // Each pass replaces values `span` apart by their sum and difference, so Size must be a power of
  // two. For Size 4, spans 1 and 2 combine samples within rows, and 4 and 8 combine rows. Sixteen
  // differences of 1 leave one coefficient of 16 and fifteen zeros.
  for (int span = 1; span < kCount; span *= 2)
    for (int group = 0; group < kCount; group += 2 * span)
      for (int i = group; i < group + span; ++i) {
        const int other = values[i + span];
        values[i + span] = values[i] - other;
        values[i] += other;
      }
  uint32_t sum = 0;
  for (int value : values) sum += std::abs(value);
  return sum;
}

template <class Difference>
uint32_t SatdOf(const Difference& difference, int width, int height) {
  uint32_t sum = 0;
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < width; x += 4) sum += HadamardSum<4>(difference, x, y);
  // The halving is exact: a block's 16 coefficients are signed sums of the same values, so they
  // share one parity and their magnitudes add up to an even number.
  return sum / 2;
}

[[gnu::noinline]] uint32_t SadOf(const uint8_t* source, const OrcPlanePair& pair, int width, int height) {
  const auto difference = DifferenceOf(source, pair);
  uint32_t sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) sum += std::abs(difference(x, y));
  return sum;
}

struct Measures {
  template <int Width, int Height>
  static uint32_t Sad(const uint8_t* source, const OrcPlanePair& pair) {
    return SadOf(source, pair, Width, Height);
  }

  template <int Width, int Height, size_t Count>
  static OrcMeCosts<Count> OrcMeSad(const uint8_t* source, const std::array<const uint8_t*, Count>& blocks,
                                    ptrdiff_t stride) {
    OrcMeCosts<Count> costs;
    for (size_t i = 0; i < Count; ++i) costs[i] = SadOf(source, OrcPlanePair::Of({blocks[i], stride}), Width, Height);
    return costs;
  }

  template <int Width, int Height>
  static uint32_t Satd(const uint8_t* source, const OrcPlanePair& pair) {
    return SatdOf(DifferenceOf(source, pair), Width, Height);
  }

  template <int Width, int Height>
  static uint32_t OrcMdSsd(const uint8_t* source, Block<const uint8_t> block) {
    const auto difference = DifferenceOf(source, OrcPlanePair::Of(block));
    uint32_t sum = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) sum += difference(x, y) * difference(x, y);
    return sum;
  }

  template <int Width, int Height>
  static void Predict(uint8_t* out, const OrcPlanePair& pair) {
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) out[y * kMbPixelsPitch + x] = Predicted(pair, x, y);
  }
};

OrcMeCosts<4> OrcMeQuadSad8x8(const uint8_t* source, const OrcPlanePair& prediction) {
  OrcMeCosts<4> costs;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const int x = 8 * (quadrant % 2);
    const int y = 8 * (quadrant / 2);
    costs[quadrant] = SadOf(&MbBlock(source)(x, y), prediction.At(x, y), 8, 8);
  }
  return costs;
}

std::array<uint16_t, 16> OrcMeSad4x4Blocks(const uint8_t* source, Block<const uint8_t> block) {
  std::array<uint16_t, 16> sads;
  for (int index = 0; index < 16; ++index) {
    const int x = 4 * OrcBlockX(index);
    const int y = 4 * OrcBlockY(index);
    // A 4x4 SAD is at most 16 * 255 = 4080, so the narrowing loses nothing.
    sads[index] = static_cast<uint16_t>(SadOf(&MbBlock(source)(x, y), OrcPlanePair::Of(block.At(x, y)), 4, 4));
  }
  return sads;
}

uint32_t OrcMeQpelPredSad16x16(const OrcMeKernelCtx& ctx, OrcMv mv, uint8_t* prediction) {
  Measures::Predict<16, 16>(prediction, OrcMeQpelPlanePair(ctx.ref, mv));
  // Measures the stored prediction, so the averaging is not repeated; it must be written first.
  return SadOf(ctx.source, OrcPlanePair::Of(MbBlock(prediction)), 16, 16);
}

uint32_t OrcMeSatdHadamard8x8(const uint8_t* source, Block<const uint8_t> block) {
  return (HadamardSum<8>(DifferenceOf(source, OrcPlanePair::Of(block)), 0, 0) + 2) / 4;
}

OrcMeTransformSatds SatdBothTransforms(const uint8_t* source, const uint8_t* prediction) {
  OrcMeTransformSatds satds = {Measures::Satd<16, 16>(source, OrcPlanePair::Of(MbBlock(prediction))), 0};
  // Each 8x8 result is rounded before it is added, so rounding the total once could give another
  // value.
  for (int y = 0; y < 16; y += 8)
    for (int x = 0; x < 16; x += 8)
      satds.satd8x8 += OrcMeSatdHadamard8x8(&MbBlock(source)(x, y), MbBlock(prediction).At(x, y));
  return satds;
}

uint32_t SatdChroma(const uint8_t* source, const uint8_t* prediction) {
  const auto interleaved = DifferenceOf(source, OrcPlanePair::Of(MbBlock(prediction)));
  // Cb and Cr alternate in a row. Columns 0 to 7 map to the even bytes and 8 to 15 to the odd ones
  // (9 becomes 3), so no 4x4 transform mixes the two.
  return SatdOf([&](int x, int y) { return interleaved(2 * (x % 8) + x / 8, y); }, 16, 8);
}

OrcMeCosts<4> Satd4x4Trials(const uint8_t* source, const uint8_t* predictions) {
  OrcMeCosts<4> costs;
  for (int i = 0; i < 4; ++i) costs[i] = Measures::Satd<4, 4>(source, OrcPlanePair::Of(MbBlock(predictions + 4 * i)));
  return costs;
}

}  // namespace

constinit const OrcMeKernels kMeKernelsPortable = WithShapeKernels<Measures>({
    .sadQuadrants = OrcMeQuadSad8x8,
    .sad4x4Blocks = OrcMeSad4x4Blocks,
    .qpelPredSad16x16 = OrcMeQpelPredSad16x16,
    .satdHadamard8x8 = OrcMeSatdHadamard8x8,
    .satdBothTransforms = SatdBothTransforms,
    .satdChroma = SatdChroma,
    .satd4x4Trials = Satd4x4Trials,
});

}  // namespace orcane
