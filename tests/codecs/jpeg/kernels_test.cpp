/*
 * Checks the arithmetic under the JPEG decoder: scaling levels, the inverse transform, chroma
 * terms, pixel rows and output tables. A quantiser table writes scaled coefficients into a block,
 * and a set of kernels turns the block into samples. Only the C set is measured against the cosine
 * formula; the SSE2 set is held to it by having to give identical results.
 */
#include "codecs/jpeg/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "codecs/jpeg/row_writer.h"

namespace kestrix::jpeg {
namespace {

TEST(JpegKernels, DequantisedAndTransformedBlocksFollowTheCosineFormula) {
  std::minstd_rand random;
  for (const int step : {1, 16, 255}) {
    std::array<uint16_t, 64> values;
    values.fill(static_cast<uint16_t>(step));
    const JPEGQuantTable quant(values);
    CoefficientBlock block{};
    std::array<int, 64> levels;
    // Levels are in zigzag order, and dividing by the step keeps each dequantised coefficient
    // within 300 of zero.
    for (int k = 0; k < 64; ++k)
      ASSERT_TRUE(quant.Dequantize(k, levels[k] = (int(random() % 601) - 300) / step, block));
    Sample samples[64];
    kKernels_C.transform(block, samples, 8);

    const auto basis = [](int place, int frequency) {
      return (frequency ? 0.5 : std::sqrt(0.125)) * std::cos((2 * place + 1) * frequency * std::numbers::pi / 16);
    };
    for (int i = 0; i < 64; ++i) {
      double ideal = 0;
      for (int k = 0; k < 64; ++k)
        ideal += levels[k] * step * basis(i / 8, kZigZag[k] / 8) * basis(i % 8, kZigZag[k] % 8);
      // Samples have five fractional bits and are centred on zero, so 32 units are one grey level
      // and 0.3 allows about ten units.
      EXPECT_NEAR(samples[i] / 32.0, ideal, 0.3);
    }
  }
}

TEST(JpegKernels, HugeQuantisersOverflowOnlyWhereALevelIsCoded) {
  std::array<uint16_t, 64> values;
  values.fill(UINT16_MAX);
  values[0] = 4000;
  const JPEGQuantTable quant(values);
  CoefficientBlock block{};
  // The level stands for -2 * 4000 = -8000 but is stored as about -32000, so the DC entry carries
  // a further factor of 4. A quantiser of 65535 does no harm until a level other than 0 meets it.
  EXPECT_TRUE(quant.Dequantize(0, -2, block));
  EXPECT_NEAR(block.values[0], -32000, 8);
  EXPECT_TRUE(quant.Dequantize(5, 0, block));
  EXPECT_FALSE(quant.Dequantize(5, 1, block));
}

// Everything that a set of kernels makes of one input, in one array with unwritten gaps between the results.
std::vector<Sample> RunAll(const Kernels& kernels, const CoefficientBlock& block) {
  // A write outside a kernel's own area replaces a 77 and makes the two sets differ. The transform
  // starts at index 1 with a stride of 11, leaving three untouched samples after each row.
  std::vector<Sample> out(400, 77);
  const Sample* in = block.values;
  const ChromaTerms exact{&out[100], &out[120], &out[140]}, stepped{&out[160], &out[180], &out[200]};
  kernels.transform(block, &out[1], 11);
  kernels.exactTerms(in, in + 16, exact, 16);
  kernels.steppedTerms(in, in + 16, stepped, 16);
  // The pixel writers read the chroma terms, so both term kernels must have run first.
  kernels.writeArgb(in + 32, exact, reinterpret_cast<uint8_t*>(&out[220]), 16);
  kernels.writeBgra(in + 48, stepped, reinterpret_cast<uint8_t*>(&out[260]), 16);
  return out;
}

// Few large coefficients put the transform on both sides of the sum at which it changes its arithmetic.
TEST(JpegKernels, BothSetsAgreeOnRandomAndExtremeInput) {
  std::minstd_rand random;
  for (int trial = 0; trial < 3000; ++trial) {
    // The sum is shared among 1 to 64 coefficients: 16000 over 4 gives 4000 each. 2^21 over 64 is
    // 32768, which the clamp brings back into range.
    const int count = 1 << trial % 7, sum = trial % 3 == 0 ? 16000 : trial % 3 == 1 ? 30000 : 1 << 21;
    CoefficientBlock block{};
    for (int i = 0; i < count; ++i) {
      const int magnitude = trial % 2 ? sum / count : random() % (sum / count + 1);
      block.values[random() % 64] =
          static_cast<int16_t>(std::clamp(random() % 2 ? magnitude : -magnitude, -32768, 32767));
    }
    ASSERT_EQ(RunAll(kKernels_C, block), RunAll(kKernels_SSE2, block)) << trial;
  }
}

TEST(JpegOutputTables, MapTheNominalRangeAndSaturateBeyondIt) {
  const OutputTables plain(1), squared(2);
  for (const auto& [sample, luma, chroma] :
       {std::array{0, 126, 128}, {32 * 127, 235, 240}, {32 * -128, 16, 16}, {32767, 255, 255}, {-32768, 0, 0}}) {
    EXPECT_EQ(plain.VideoLuma(sample), luma);
    // Chroma is looked up at four times the luma scale, so the argument can go beyond 16 bits.
    EXPECT_EQ(plain.VideoChroma(4 * sample), chroma);
  }
  // A pure square would give 2.65 here, so the curve lies above it near black; at 128 it agrees,
  // as 128 * 128 / 255 = 64.25.
  EXPECT_EQ(squared.Curve(26), 5);
  EXPECT_EQ(squared.Curve(128), 64);
  // The curve acts on the video-range level: 0 maps to 126, and 126 * 126 / 255 = 62.26.
  EXPECT_EQ(squared.VideoLuma(0), 62);
}

}  // namespace
}  // namespace kestrix::jpeg
