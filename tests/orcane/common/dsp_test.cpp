// Runs the portable and the SSE2 kernels on the same input, and compares all that they wrote and left alone.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <vector>

#include "orcane/common/arithmetic.h"
#include "orcane/common/deblock_tables.h"
#include "orcane/common/dsp/deblock_edge.h"
#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/common/dsp/intra_prediction.h"
#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/common/level_scale.h"
#include "orcane/common/scaling_lists.h"

namespace orcane {
namespace {

// A macroblock with a margin on every side.
struct Canvas {
  static constexpr int kStride = 48;
  alignas(16) std::array<uint8_t, kStride * 32> samples;

  // Row 8, column 16 leaves 16 columns at either side and 8 rows above and below. The offset, 400,
  // and the stride are multiples of 16, so every row of the block starts aligned.
  Block<uint8_t> Mb() { return {&samples[8 * kStride + 16], kStride}; }
};

class DspTest : public testing::Test {
 protected:
  int Random(int low, int high) { return low + static_cast<int>(random_() % (high - low + 1)); }

  // Noise, only black and white, or two nearly flat levels, which is what the deblocking filter acts on.
  Canvas RandomCanvas() {
    Canvas canvas;
    const int kind = Random(0, 3), spread = Random(0, 12);
    const int levels[2] = {Random(-8, 263), Random(-8, 263)};
    for (size_t i = 0; i < canvas.samples.size(); ++i) {
      // Marks the macroblock and what lies right of it and below. For kind 3 this part has its own
      // level, so the step falls right on the top and left edges of the macroblock, where a
      // deblocking kernel works.
      const bool inside = i % Canvas::kStride >= 16 && i / Canvas::kStride >= 8;
      const int flat = levels[kind == 3 && inside] + Random(-spread, spread);
      // Levels of -8 to 263 and the spread can leave the byte range; clipping turns them into flat
      // black or white areas.
      canvas.samples[i] = ClipPixel(kind == 0 ? Random(0, 255) : kind == 1 ? 255 * Random(0, 1) : flat);
    }
    return canvas;
  }

  // `run(level, block)` works on a copy of one canvas for each level.
  template <class Run>
  testing::AssertionResult LevelsAgree(Run run) {
    Canvas portable = RandomCanvas(), sse2 = portable;
    run(OrcSimd::kPortable, portable.Mb());
    run(OrcSimd::kSse2, sse2.Mb());
    // Column and row are reported in the canvas, so the macroblock's first sample shows as column
    // 16, row 8.
    const size_t at = std::mismatch(portable.samples.begin(), portable.samples.end(), sse2.samples.begin()).first -
                      portable.samples.begin();
    if (at == portable.samples.size()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "differ in column " << at % Canvas::kStride << ", row "
                                       << at / Canvas::kStride;
  }

  // Seeded by default, so each test draws the same numbers in every run and a failure can be
  // repeated.
  std::mt19937 random_;
};

TEST_F(DspTest, IntraBlocks) {
  for (int round = 0; round < 2000; ++round) {
    const int mode = round % kOrcIntraModeCount;
    const bool large = Random(0, 1);
    // The product with kOrcAvailTop sets some mix of three adjoining flags from that one up.
    // Adding the mode's own needs keeps every request legal, while the other neighbours come and
    // go.
    const unsigned avail = Random(0, 7) * kOrcAvailTop | Random(0, 1) * kOrcAvailLeft | kOrcIntraModeNeeds[mode];
    ASSERT_TRUE(LevelsAgree([&](OrcSimd level, Block<uint8_t> block) {
      const OrcIntraKernels& kernels = OrcIntraKernelsFor(level);
      OrcIntraEdge edge;
      (large ? kernels.OrcIntraGatherNeighbours8x8 : kernels.OrcIntraGatherNeighbours4x4)(edge, block, avail);
      (large ? kernels.OrcIntraPred8x8 : kernels.OrcIntraPred4x4)[mode](block, edge);
    })) << "mode "
        << mode << ", 8x8 " << large << ", neighbours " << avail;
  }
}

// A damaged stream may ask for any mode where no neighbour is there. The block then sees 128 on every side, not
// the samples that lie around it nor its own.
TEST_F(DspTest, IntraBlocksWithoutNeighboursPredict128) {
  for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    const OrcIntraKernels& kernels = OrcIntraKernelsFor(level);
    for (int mode = 0; mode < kOrcIntraModeCount; ++mode) {
      for (const bool large : {false, true}) {
        Canvas canvas = RandomCanvas();
        const Block<uint8_t> block = canvas.Mb();
        OrcIntraEdge edge;
        (large ? kernels.OrcIntraGatherNeighbours8x8 : kernels.OrcIntraGatherNeighbours4x4)(edge, block, 0);
        (large ? kernels.OrcIntraPred8x8 : kernels.OrcIntraPred4x4)[mode](block, edge);
        for (int y = 0; y < (large ? 8 : 4); ++y)
          for (int x = 0; x < (large ? 8 : 4); ++x)
            ASSERT_EQ(block(x, y), 128) << "SSE2 " << (level == OrcSimd::kSse2) << ", mode " << mode << ", 8x8 "
                                        << large;
      }
    }
  }
}

TEST_F(DspTest, IntraPlanes) {
  for (int round = 0; round < 200; ++round) {
    // The same block is both the output and the place the edges are read from, as in a picture
    // predicted in place.
    ASSERT_TRUE(LevelsAgree([&](OrcSimd level, Block<uint8_t> block) {
      const OrcIntraKernels& kernels = OrcIntraKernelsFor(level);
      (round % 2 ? kernels.OrcIntraPred16x16[kOrc16x16Plane] : kernels.OrcIntraPredChroma[kOrcChromaPredPlane])(
          block, block, kOrcAvailCorner);
    }));
  }
}

// Plane prediction of a component `kSize` samples square, `kStep` bytes apart (8.3.3.4 and 8.3.4.4, 4:2:0).
template <int kSize, int kStep>
int StandardPlane(Block<const uint8_t> at, int x, int y) {
  constexpr int kHalf = kSize / 2, kGain = kSize == 16 ? 5 : 34;
  const auto top = [&](int i) { return at(kStep * i, -1); };
  const auto left = [&](int i) { return at(-kStep, i); };
  int h = 0, v = 0;
  // In the last round the second index is -1, which both top and left resolve to the corner
  // sample: for 16 samples, i = 7 takes 15 and -1.
  for (int i = 0; i < kHalf; ++i) {
    h += (i + 1) * (top(kHalf + i) - top(kHalf - 2 - i));
    v += (i + 1) * (left(kHalf + i) - left(kHalf - 2 - i));
  }
  const int a = 16 * (left(kSize - 1) + top(kSize - 1));
  const int b = (kGain * h + 32) >> 6, c = (kGain * v + 32) >> 6;
  return ClipPixel((a + b * (x - kHalf + 1) + c * (y - kHalf + 1) + 16) >> 5);
}

// Edges that step from black to white give the largest gradients, whose five- and 34-fold exceed 16 bits.
TEST_F(DspTest, IntraPlanesFollowTheStandardOnTheSteepestEdges) {
  // Each component of the macroblock rises or falls along the top and along the left side.
  const auto steps = [](int kSize, int kStep, int directions) {
    Canvas canvas = {};
    const Block<uint8_t> mb = canvas.Mb();
    for (int c = 0; c < kStep; ++c) {
      const bool rises[2] = {((directions >> c) & 1) != 0, ((directions >> (2 + c)) & 1) != 0};
      // Both sides share the corner, and it follows the top. Where the sides run alike, the left
      // gradient of luma is 36 * 255 = 9180 in size, and five times that is 45900; where they
      // differ it is only 28 * 255.
      mb(c - kStep, -1) = rises[0] ? 0 : 255;
      for (int i = 0; i < kSize; ++i) {
        mb(kStep * i + c, -1) = (i < kSize / 2) == rises[0] ? 0 : 255;
        mb(c - kStep, i) = (i < kSize / 2) == rises[1] ? 0 : 255;
      }
    }
    return canvas;
  };
  for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    const OrcIntraKernels& kernels = OrcIntraKernelsFor(level);
    // Bits 0 and 1 are the top directions of the two components, bits 2 and 3 the left ones. Luma
    // looks only at bits 0 and 2.
    for (int directions = 0; directions < 16; ++directions) {
      Canvas lumaEdges = steps(16, 1, directions), chromaEdges = steps(8, 2, directions);
      Canvas luma = lumaEdges, chroma = chromaEdges;
      kernels.OrcIntraPred16x16[kOrc16x16Plane](luma.Mb(), luma.Mb(), kOrcAvailCorner);
      kernels.OrcIntraPredChroma[kOrcChromaPredPlane](chroma.Mb(), chroma.Mb(), kOrcAvailCorner);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          SCOPED_TRACE(testing::Message() << "SSE2 " << (level == OrcSimd::kSse2) << ", edges " << directions << ", x "
                                          << x << ", y " << y);
          ASSERT_EQ(luma.Mb()(x, y), (StandardPlane<16, 1>(lumaEdges.Mb(), x, y)));
          if (y < 8) {
            // x & 1 picks the component and x / 2 the sample in it, since the two chroma
            // components alternate byte by byte.
            ASSERT_EQ(chroma.Mb()(x, y), (StandardPlane<8, 2>(chromaEdges.Mb().At(x & 1, 0), x / 2, y)));
          }
        }
      }
    }
  }
}

// Only an MBAFF frame under constrained intra prediction has half a left column.
TEST_F(DspTest, ChromaDcTakesEachHalfOfTheLeftColumnByItself) {
  Canvas canvas = {};
  const Block<uint8_t> mb = canvas.Mb();
  for (int i = 0; i < 16; ++i) mb(i, -1) = i < 8 ? 40 : 80;
  for (int y = 0; y < 8; ++y) mb(-2, y) = mb(-1, y) = 200;
  // Only the upper half of the left column is declared present, though the lower half holds 200 as
  // well. The upper left block gives (40 + 200) / 2 = 120. The two lower blocks fall back on the
  // top, 40 and 80, and the upper right one takes the top alone anyhow.
  kOrcIntraKernelsPortable.OrcIntraPredChroma[kOrcChromaPredDc](mb, mb, kOrcAvailTop | kOrcAvailUpperLeft);
  EXPECT_EQ((std::array<int, 4>{mb(0, 0), mb(8, 0), mb(0, 4), mb(8, 4)}), (std::array{120, 80, 40, 80}));
}

TEST_F(DspTest, InverseTransforms) {
  using Kernels = OrcInverseTransformKernels;
  for (const auto kernel : {&Kernels::OrcXformInv4x4, &Kernels::OrcXformInv4x4Pair, &Kernels::OrcXformInv8x8,
                            &Kernels::OrcXformInv16x16Dc, &Kernels::OrcXformInvChroma, &Kernels::OrcXformInvChromaDc}) {
    for (int round = 0; round < 100; ++round) {
      alignas(16) int16_t coefs[128];
      // The reach is drawn anew each round, from 15 to 32767, so that small coefficients, which do
      // not saturate every sample, come up as well as large ones.
      const int reach = (1 << Random(4, 15)) - 1;
      for (int16_t& coef : coefs) coef = static_cast<int16_t>(Random(-reach, reach));
      // Both levels read the same coefs, so a kernel that wrote to them would give the second one
      // other input.
      ASSERT_TRUE(LevelsAgree(
          [&](OrcSimd level, Block<uint8_t> block) { (OrcInverseTransformKernelsFor(level).*kernel)(block, coefs); }));
    }
  }
}

// The inverse transforms of H.264 8.5.12.2 and 8.5.13.2 as the standard writes them, on coefficients d[row][column].
// Empty when an intermediate value leaves the 16 bits to which a conforming stream keeps them.
template <int N>
std::optional<std::array<int, N * N>> StandardResidual(const std::array<int, N * N>& d) {
  bool inRange = true;
  // Notes a value out of range but passes it on unchanged, so the calculation runs to its end in
  // int and the verdict comes once, at the return.
  const auto keep = [&](int value) {
    inRange &= value >= -32768 && value <= 32767;
    return value;
  };
  const auto transform = [&](std::array<int, N> x) {
    std::array<int, N> y;
    if constexpr (N == 4) {
      const int e0 = keep(x[0] + x[2]), e1 = keep(x[0] - x[2]);
      const int e2 = keep((x[1] >> 1) - x[3]), e3 = keep(x[1] + (x[3] >> 1));
      y = {e0 + e3, e1 + e2, e1 - e2, e0 - e3};
    } else {
      const int a0 = keep(x[0] + x[4]), a4 = keep(x[0] - x[4]);
      const int a2 = keep((x[2] >> 1) - x[6]), a6 = keep(x[2] + (x[6] >> 1));
      const int b0 = keep(a0 + a6), b2 = keep(a4 + a2), b4 = keep(a4 - a2), b6 = keep(a0 - a6);
      const int a1 = keep(-x[3] + x[5] - x[7] - (x[7] >> 1)), a3 = keep(x[1] + x[7] - x[3] - (x[3] >> 1));
      const int a5 = keep(-x[1] + x[7] + x[5] + (x[5] >> 1)), a7 = keep(x[3] + x[5] + x[1] + (x[1] >> 1));
      const int b1 = keep(a1 + (a7 >> 2)), b7 = keep(a7 - (a1 >> 2)), b3 = keep(a3 + (a5 >> 2));
      const int b5 = keep((a3 >> 2) - a5);
      y = {b0 + b7, b2 + b5, b4 + b3, b6 + b1, b6 - b1, b4 - b3, b2 - b5, b0 - b7};
    }
    for (int& value : y) keep(value);
    return y;
  };
  std::array<int, N * N> f, r;
  // Rows come before columns. The order counts, because the halvings and quarterings drop bits,
  // and the other order could round differently.
  for (int i = 0; i < N; ++i) {
    std::array<int, N> row;
    for (int j = 0; j < N; ++j) row[j] = d[N * i + j];
    row = transform(row);
    for (int j = 0; j < N; ++j) f[N * i + j] = row[j];
  }
  for (int j = 0; j < N; ++j) {
    std::array<int, N> column;
    for (int i = 0; i < N; ++i) column[i] = f[N * i + j];
    column = transform(column);
    // The sum with 32 is not held to the range: 32767 + 32 gives 512 here, but wrapped to 16 bits
    // it would give -512.
    for (int i = 0; i < N; ++i) r[N * i + j] = (column[i] + 32) >> 6;
  }
  if (!inRange) return std::nullopt;
  return r;
}

// Legal blocks whose DC or whose outputs reach the ends of the 16-bit range, where the rounding of the last step
// must not wrap. Each kernel, with either set, must give the standard's samples.
TEST_F(DspTest, InverseTransformsFollowTheStandardAtTheEndsOfTheRange) {
  // A block of coefficients in row-major order, and where its samples land: column `x0 + step * x`, row `y0 + y`.
  struct Placed {
    int16_t* coefs;
    int x0, y0, step;
  };
  const auto extreme = [&] { return Random(0, 1) ? Random(32700, 32767) : Random(-32768, -32700); };
  const auto randomBlock = [&]<int N>(std::array<int, N * N>& d) {
    for (;;) {
      d.fill(0);
      const int reach = (1 << Random(1, 14)) - 1;
      for (int count = Random(0, 6); count > 0; --count) d[Random(1, N * N - 1)] = Random(-reach, reach);
      d[0] = Random(0, 2) ? extreme() : Random(-32768, 32767);
      // Blocks that overflow on the way are drawn again. The loop comes to an end because one draw
      // in seven has no AC coefficient, and a DC alone is legal at any value.
      if (StandardResidual<N>(d)) return;
    }
  };
  using Kernels = OrcInverseTransformKernels;
  for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    const Kernels& kernels = OrcInverseTransformKernelsFor(level);
    for (int round = 0; round < 3000; ++round) {
      // The kinds follow the order of the kernel array further down: 4x4, pair, 8x8, 16x16 DC,
      // chroma, chroma DC.
      const int kind = round % 6;
      alignas(16) int16_t coefs[128] = {};
      std::vector<Placed> blocks;
      if (kind == 0) blocks = {{coefs, 0, 0, 1}};
      if (kind == 1) blocks = {{coefs, 0, 0, 1}, {coefs + 16, 4, 0, 1}};
      // Blocks 0 to 3 are one chroma component and 4 to 7 the other, alternating by column: block
      // 3 starts at column 8, row 4, and block 6 at column 1, row 4.
      for (int b = 0; kind == 4 && b < 8; ++b)
        blocks.push_back({coefs + 16 * b, 8 * (b & 1) + (b >> 2), 2 * (b & 2), 2});
      Canvas canvas = RandomCanvas(), expected = canvas;
      const Block<uint8_t> want = expected.Mb();
      for (const Placed& block : blocks) {
        std::array<int, 16> d;
        randomBlock.operator()<4>(d);
        // The kernels take coefficients down the columns, so d[1], which is row 0 and column 1,
        // goes to place 4.
        for (int i = 0; i < 16; ++i) block.coefs[4 * (i % 4) + i / 4] = static_cast<int16_t>(d[i]);
        const std::array<int, 16> r = *StandardResidual<4>(d);
        for (int i = 0; i < 16; ++i) {
          uint8_t& sample = want(block.x0 + block.step * (i % 4), block.y0 + i / 4);
          sample = ClipPixel(sample + r[i]);
        }
      }
      if (kind == 2) {
        std::array<int, 64> d;
        randomBlock.operator()<8>(d);
        for (int i = 0; i < 64; ++i) coefs[8 * (i % 8) + i / 8] = static_cast<int16_t>(d[i]);
        const std::array<int, 64> r = *StandardResidual<8>(d);
        for (int i = 0; i < 64; ++i) want(i % 8, i / 8) = ClipPixel(want(i % 8, i / 8) + r[i]);
      }
      // A block of DC alone: every sample is (DC + 32) >> 6.
      if (kind == 3) {
        // One DC for each 4x4 block, in raster order and not transposed: the sample at column 5,
        // row 9 takes coefs[9].
        for (int i = 0; i < 16; ++i) coefs[i] = static_cast<int16_t>(extreme());
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) want(x, y) = ClipPixel(want(x, y) + ((coefs[4 * (y / 4) + x / 4] + 32) >> 6));
      }
      if (kind == 5) {
        for (int i = 0; i < 8; ++i) coefs[i] = static_cast<int16_t>(extreme());
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 16; ++x) {
            // Four DCs for each component, with x & 1 choosing the component: column 9, row 5
            // takes 4 + 2 + 1 = 7.
            const int dc = coefs[4 * (x & 1) + 2 * (y / 4) + x / 8];
            want(x, y) = ClipPixel(want(x, y) + ((dc + 32) >> 6));
          }
      }
      const Kernels::Add kernel =
          std::array{kernels.OrcXformInv4x4,     kernels.OrcXformInv4x4Pair, kernels.OrcXformInv8x8,
                     kernels.OrcXformInv16x16Dc, kernels.OrcXformInvChroma,  kernels.OrcXformInvChromaDc}[kind];
      kernel(canvas.Mb(), coefs);
      const size_t at = std::mismatch(canvas.samples.begin(), canvas.samples.end(), expected.samples.begin()).first -
                        canvas.samples.begin();
      ASSERT_EQ(at, canvas.samples.size()) << "SSE2 " << (level == OrcSimd::kSse2) << ", kernel " << kind << ", column "
                                           << at % Canvas::kStride << ", row " << at / Canvas::kStride;
    }
  }
}

// The measuring kernels add as the others do, and sum the squares of (source - prediction) - residual over the block,
// the residual before any clipping: the standard's where the block is legal, the same with either set where not.
TEST_F(DspTest, MeasuringInverseTransformsSumTheResidualErrorBeforeClipping) {
  const auto check = [&]<int N>(bool legal) {
    std::array<int, N * N> d;
    do {
      // A reach of 4095 at most finds legal blocks soon, while one of up to 32767 can overflow;
      // for those blocks only agreement between the two sets is asked.
      const int reach = (1 << Random(1, legal ? 12 : 15)) - 1;
      for (int& coefficient : d) coefficient = Random(0, 3) ? 0 : Random(-reach, reach);
      d[0] = Random(-reach, reach);
    } while (legal && !StandardResidual<N>(d));
    alignas(16) int16_t coefs[N * N];
    for (int i = 0; i < N * N; ++i) coefs[N * (i % N) + i / N] = static_cast<int16_t>(d[i]);

    Canvas source = RandomCanvas(), prediction = RandomCanvas();
    // The kernels add in place, so each set gets a copy and the prediction stays whole for the
    // standard's sum.
    std::array<Canvas, 2> out = {prediction, prediction};
    std::array<uint32_t, 2> sums;
    for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2}) {
      const OrcInverseTransformKernels& kernels = OrcInverseTransformKernelsFor(level);
      const int i = level == OrcSimd::kSse2;
      sums[i] =
          (N == 4 ? kernels.OrcXformInvMeasured4x4 : kernels.OrcXformInvMeasured8x8)(out[i].Mb(), coefs, source.Mb());
    }
    ASSERT_EQ(sums[0], sums[1]);
    ASSERT_EQ(out[0].samples, out[1].samples);
    if (!legal) return;

    const std::array<int, N* N> r = *StandardResidual<N>(d);
    Canvas want = prediction;
    uint32_t sum = 0;
    for (int i = 0; i < N * N; ++i) {
      const int x = i % N, y = i / N;
      // Taken from the unclipped residual: source 255, prediction 250 and residual 20 give -15 and
      // add 225, although the stored sample clips to 255.
      const int error = source.Mb()(x, y) - prediction.Mb()(x, y) - r[i];
      sum += static_cast<uint32_t>(error * error);
      want.Mb()(x, y) = ClipPixel(prediction.Mb()(x, y) + r[i]);
    }
    ASSERT_EQ(sums[0], sum);
    ASSERT_EQ(out[0].samples, want.samples);
  };
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (const bool legal : {true, false}) {
      check.operator()<4>(legal);
      check.operator()<8>(legal);
    }
  }
}

TEST(LevelScale, ProductsNeedMoreThanSixteenBits) {
  const int16_t levels[4] = {2048, 0, 0, 0};
  int16_t dc[4];
  // The product 2048 * 160 = 327680 needs more than 16 bits before the shift by 5 brings it to
  // 10240.
  OrcXformChromaDcInv2x2(levels, 16 * 10, 0, dc);
  EXPECT_EQ(dc[3], 10240);
  // -2000 * 256 = -512000, and four bits down that is -32000. In the next case the 8 exceeds the 6
  // of the template, so the shift goes up by 2: 960 * 4.
  EXPECT_EQ(OrcDequantise<4>(-2000, 16 * 16, 0), -32000);
  EXPECT_EQ(OrcDequantise<6>(3, 16 * 20, 8), 3 * 16 * 20 * 4);
}

TEST(Rounding, ToTheNearestMultipleOf256) {
  // Ties go up, 128 to 256 and 384 to 512. The last pair wraps: 0xFFFFFF80 + 128 is 2^32, which is
  // 0 in 32 bits.
  constexpr uint32_t kValues[][2] = {
      {0, 0}, {127, 0}, {128, 256}, {383, 256}, {384, 512}, {65535, 65536}, {0xFFFFFF7F, 0xFFFFFF00}, {0xFFFFFF80, 0}};
  for (const auto& [value, rounded] : kValues) EXPECT_EQ(OrcRoundTo256(value), rounded) << value;
}

// Zig-zag position 1 is column 1 of row 0.
TEST(LevelScale, KeepsAnAsymmetricMatrixTheRightWayRound) {
  OrcScalingLists lists = OrcResolveScalingLists({}, {});
  lists.list4x4[0][1] = lists.list8x8[0][1] = 100;
  OrcLevelScale scale;
  OrcBuildLevelScale(lists, scale);
  // The tables run down the columns like the coefficients, so index 4 is column 1 of row 0. Index
  // 1, its mirror image, must keep the 16 of a flat list.
  EXPECT_EQ(scale.scale4x4[0][0][4], 100 * 13);
  EXPECT_EQ(scale.scale4x4[0][0][1], 16 * 13);
  EXPECT_EQ(scale.OrcDequantRows8x8[0][0][8], 100 * 19);
  EXPECT_EQ(scale.OrcDequantRows8x8[0][0][1], 16 * 19);
}

TEST_F(DspTest, Interpolation) {
  // 1920 is ten times 192, the least count that pairs each of the 3 widths with each of the 64
  // fractions.
  for (int round = 0; round < 1920; ++round) {
    const int width = round % 3, fraction = round % 64, rows = 2 << Random(0, 3);
    Canvas reference = RandomCanvas();
    ASSERT_TRUE(LevelsAgree([&](OrcSimd level, Block<uint8_t> block) {
      OrcInterKernelsFor(level).OrcMcDecLuma[width][fraction % 16](block, reference.Mb(), rows);
      // The chroma goes to the left margin, so one comparison of the canvas covers both
      // predictions.
      OrcInterKernelsFor(level).OrcMcDecChromaBilin[width](block.At(-16, 0), reference.Mb(), rows, fraction);
    })) << "width "
        << width << ", fraction " << fraction;
  }
}

// Each reference block sits in a heap buffer that ends with the last row that the six taps name, so that the
// sanitizers catch a kernel that reads one row further (a field's reference can end right there). Both kernel sets
// must give the same samples from it.
TEST_F(DspTest, InterpolationReadsNoRowBeyondTheTaps) {
  constexpr int kSlack = 8;  // the bytes that a kernel may read to the right of what it names
  for (int width = 0; width < 3; ++width) {
    const int bytes = 4 << width;
    for (int fraction = 0; fraction < 64; ++fraction) {
      for (int rows = 2; rows <= 16; rows *= 2) {
        const int xFrac = fraction & 3, yFrac = fraction >> 2 & 3;
        // The taps reach 2 samples before and 3 after, and only in a direction that has a
        // fraction; a whole position must manage with the block's own rows.
        const int above = 2 * (yFrac != 0), below = 3 * (yFrac != 0), left = 2 * (xFrac != 0);
        const int stride = left + bytes + 3 * (xFrac != 0) + kSlack;
        std::vector<uint8_t> luma((above + rows + below) * stride);
        std::vector<uint8_t> chroma((rows + 1) * (bytes + 2 + kSlack));
        for (uint8_t& sample : luma) sample = static_cast<uint8_t>(Random(0, 255));
        for (uint8_t& sample : chroma) sample = static_cast<uint8_t>(Random(0, 255));
        const Block<const uint8_t> lumaSource = Block<const uint8_t>{luma.data(), stride}.At(left, above);
        // With a fraction, chroma may read one row more. Without one, the source starts a row
        // lower in the same buffer, so that either way its last row ends where the heap block
        // ends.
        const int chromaRows = rows + (fraction != 0);
        const Block<const uint8_t> chromaSource = {chroma.data() + (rows + 1 - chromaRows) * (bytes + 2 + kSlack),
                                                   bytes + 2 + kSlack};
        ASSERT_TRUE(LevelsAgree([&](OrcSimd level, Block<uint8_t> block) {
          OrcInterKernelsFor(level).OrcMcDecLuma[width][fraction % 16](block, lumaSource, rows);
          OrcInterKernelsFor(level).OrcMcDecChromaBilin[width](block.At(-16, 0), chromaSource, rows, fraction);
        })) << "width "
            << bytes << ", fraction " << fraction << ", rows " << rows;
      }
    }
  }
}

// Both kernel sets against the standard's formula (8-270), at every fraction and width.
TEST_F(DspTest, ChromaTakesTheStandardsWeights) {
  Canvas reference = RandomCanvas();
  const Block<uint8_t> src = reference.Mb();
  for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2})
    for (int width = 0; width < 3; ++width)
      for (int fraction = 0; fraction < 64; ++fraction) {
        const int xFrac = fraction & 7, yFrac = fraction >> 3;
        Canvas result;
        OrcInterKernelsFor(level).OrcMcDecChromaBilin[width](result.Mb(), src, 2, fraction);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 4 << width; ++x) {
            // A component's right neighbour is 2 bytes away. The weights sum to 64: xFrac 2 and
            // yFrac 4 give 24, 8, 24 and 8.
            const int expected = ((8 - xFrac) * (8 - yFrac) * src(x, y) + xFrac * (8 - yFrac) * src(x + 2, y) +
                                  (8 - xFrac) * yFrac * src(x, y + 1) + xFrac * yFrac * src(x + 2, y + 1) + 32) >>
                                 6;
            ASSERT_EQ(result.Mb()(x, y), expected) << "width " << (4 << width) << ", fraction " << fraction;
          }
      }
}

// The patterns that drive the centre position furthest beyond either end of the range.
TEST_F(DspTest, CentrePositionAtItsExtremes) {
  for (const bool bright : {false, true}) {
    Canvas reference = {};
    // The six taps are 1, -5, 20, 20, -5, 1. White wherever the product of two taps is positive
    // has a weight of 42 * 42 + 10 * 10 = 1864, so the sample comes to about 255 * 1864 / 1024 =
    // 464. The reverse gives about -209, and both must clip.
    const auto tapIsNegative = [](int i) { return i == -1 || i == 2; };
    for (int y = -2; y < 4; ++y)
      for (int x = -2; x < 4; ++x) reference.Mb()(x, y) = (tapIsNegative(x) == tapIsNegative(y)) == bright ? 255 : 0;
    Canvas result;
    // Fraction 10 is 2 + 4 * 2, half a sample in both directions.
    kOrcInterKernelsSse2.OrcMcDecLuma[0][10](result.Mb(), reference.Mb(), 4);
    EXPECT_EQ(result.Mb()(0, 0), bright ? 255 : 0);
  }
}

TEST_F(DspTest, AveragesAndWeights) {
  // Draws past the range are clipped to its ends, so each end comes up about one time in ten.
  const auto extreme = [this](int high) { return static_cast<int16_t>(Clip3(-128, high, Random(-160, 160))); };
  for (int round = 0; round < 600; ++round) {
    const int width = round % 3, rows = 2 << Random(0, 3);
    // A weight can be 128, the default of 1 << 7 at the largest denominator, whereas an offset
    // stops at 127.
    const OrcSampleWeights weights = {
        {{extreme(128), extreme(128)}, {extreme(128), extreme(128)}}, {extreme(127), extreme(127)}, Random(0, 7)};
    Canvas other = RandomCanvas();
    ASSERT_TRUE(LevelsAgree([&](OrcSimd level, Block<uint8_t> block) {
      const OrcInterKernels& kernels = OrcInterKernelsFor(level);
      // Three outputs side by side, each at most 16 columns wide, share the 48 columns of the
      // canvas.
      kernels.OrcMcDecReconBi[width](block.At(-16, 0), other.Mb(), rows);
      kernels.OrcMcDecWeightUniChroma[width](block, other.Mb(), rows, weights);
      kernels.OrcMcDecWeightBiChroma[width](block.At(16, 0), other.Mb(), rows, weights);
    }));
  }
}

TEST_F(DspTest, FetchRepeatsTheNearestSample) {
  Canvas plane = RandomCanvas(), fetched;
  for (int round = 0; round < 200; ++round) {
    // The even x makes a fetch of pairs start on the first component. The area may lie wholly
    // outside the plane of 16 by 8 bytes.
    const OrcRect area = {2 * Random(-20, 20), Random(-30, 30), 18, 9};
    const int bytes = 1 + round % 2;
    (bytes == 1 ? OrcFetchClamped<1> : OrcFetchClamped<2>)(fetched.Mb(), plane.Mb(), 16, 8, area);
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        // Pairs clamp as a whole: with 2 bytes, area.x = 20 and x = 3, the pair at 22 is moved to
        // 14 and its second byte is column 15.
        const int column = Clip3(0, 16 - bytes, area.x + x - x % bytes) + x % bytes;
        ASSERT_EQ(fetched.Mb()(x, y), plane.Mb()(column, Clip3(0, 7, area.y + y)));
      }
    }
  }
}

TEST_F(DspTest, DeblockingEdges) {
  for (int round = 0; round < 4000; ++round) {
    OrcEdgeLimits limits = {};
    for (int c = 0; c < 2; ++c) {
      // Draws above 51, the last index, fall onto it, so the strongest filtering comes up about
      // one time in five. Indices 14 and 15 have an alpha of 0, which switches the filter off.
      const int indexA = std::min(Random(14, 60), 51);
      // Each component has a byte of its own in alpha and beta, component 1 in the higher one.
      limits.alpha |= OrcDeblockAlphaTable[indexA] << 8 * c;
      limits.beta |= OrcDeblockBetaTable[Random(14, 51)] << 8 * c;
      for (int segment = 0; segment < 4; ++segment)
        limits.tc0[c] = limits.tc0[c] << 8 | static_cast<uint8_t>(OrcDeblockTc0Table[indexA][Random(0, 3)]);
    }
    ASSERT_TRUE(LevelsAgree([&](OrcSimd level, Block<uint8_t> block) {
      const OrcDeblockKernels& kernels = OrcDeblockKernelsFor(level);
      // Three bits of round pick one of 8 kernels, bit 2 the plane and bits 0 and 1 the two
      // indices, so each kernel gets 500 rounds.
      const auto& ofPlane = round & 4 ? kernels.luma : kernels.chroma;
      ofPlane[round & 1][round >> 1 & 1](block, limits);
    })) << "kernel "
        << round % 8;
  }
}

}  // namespace
}  // namespace orcane
