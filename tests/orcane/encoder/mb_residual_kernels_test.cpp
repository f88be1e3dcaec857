/*
 * Checks the kernels that subtract a prediction from a source and add a residual back in place.
 * Inputs and outputs sit in planes enclosed by guard rows. Both SIMD levels run on the same input
 * and are compared guards included; then one level is checked value by value against the formula,
 * which covers the other through that equality. A second test pins down how sums behave at the
 * ends of 16 bits.
 */
#include "orcane/encoder/residual/mb_residual_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

constexpr int kRowValues = 16;
constexpr int kGuardRows = 2;  // before and after the plane
constexpr uint8_t kGuardByte = 0xA5;

constexpr int16_t kGuardValue = static_cast<int16_t>(0xA5A5);
// Room for 16 luma rows plus 4 guard rows, 320 values. A chroma plane fills 8 of those rows and
// the rest act as further guard.
constexpr size_t kGuardedValues = (16 + 2 * kGuardRows) * kRowValues;

// A plane of samples and one of residual values, each between guard rows.
struct Guarded {
  Guarded() {
    std::ranges::fill(samples, kGuardByte);
    std::ranges::fill(values, kGuardValue);
  }

  // The plane starts 32 values in, a multiple of 16 bytes for both arrays, so it keeps the
  // alignment of the array itself.
  uint8_t* Samples() { return samples + kGuardRows * kRowValues; }
  int16_t* Values() { return values + kGuardRows * kRowValues; }
  // Compares both arrays whole, so a stray write to a guard row makes two results differ.
  bool operator==(const Guarded&) const = default;

  alignas(16) uint8_t samples[kGuardedValues];
  alignas(16) int16_t values[kGuardedValues];
};

// Random samples, the extremes 0 and 255 in every pairing, and residuals that reach the ends of 16 bits.
struct Inputs {
  Inputs(int rows, std::mt19937& random, bool extreme) {
    const size_t count = static_cast<size_t>(rows) * kRowValues;
    constexpr int16_t kExtremes[] = {-32768, 32767, -256, -255, 255, 256, -1, 1, 0, -300, 300};
    for (size_t i = 0; i < count; ++i) {
      // Source alternates every value and prediction every two, so four neighbouring values hold
      // all four pairings of 0 and 255. The eleven residuals share no factor with that period, so
      // within 44 values each of them meets both extremes of the prediction.
      source.Samples()[i] = static_cast<uint8_t>(extreme ? (i & 1) * 255 : random());
      prediction.Samples()[i] = static_cast<uint8_t>(extreme ? (i >> 1 & 1) * 255 : random());
      residual.Values()[i] =
          extreme ? kExtremes[i % std::size(kExtremes)] : static_cast<int16_t>(random() % 1024 - 512);
    }
  }

  Guarded source, prediction, residual;
};

TEST(ResidualKernels, PortableAndSse2AgreeAndWriteOnlyTheirPlane) {
  std::mt19937 random(11);
  for (int plane : {kOrcResidualLuma, kOrcResidualChroma}) {
    const int rows = kOrcResidualRows[plane];
    for (int round = 0; round < 200; ++round) {
      Inputs in(rows, random, round < 2);
      // Adding works in place, so both sums start as copies of the prediction, guard rows
      // included.
      Guarded differences[2], sums[2] = {in.prediction, in.prediction};
      for (int level = 0; level < 2; ++level) {
        const OrcMcResidualKernels& kernels = OrcMcResidualKernelsFor(static_cast<OrcSimd>(level));
        kernels.OrcMcSubResidual[plane](in.source.Samples(), in.prediction.Samples(), differences[level].Values());
        kernels.OrcMcAddResidual[plane](sums[level].Samples(), in.residual.Values());
      }
      ASSERT_TRUE(differences[0] == differences[1]) << "plane " << plane << ", round " << round;
      ASSERT_TRUE(sums[0] == sums[1]) << "plane " << plane << ", round " << round;

      // What lies outside the plane is untouched; inside, the portable kernels give the formulas.
      const size_t first = kGuardRows * kRowValues, end = first + static_cast<size_t>(rows) * kRowValues;
      for (size_t i = 0; i < kGuardedValues; ++i) {
        const bool inside = i >= first && i < end;
        const int16_t expected =
            inside ? static_cast<int16_t>(in.source.samples[i] - in.prediction.samples[i]) : kGuardValue;
        ASSERT_EQ(differences[0].values[i], expected) << i;
        ASSERT_EQ(sums[0].values[i], kGuardValue) << i;
        // The cast wraps the sum to 16 bits before the clip, as the kernels do; clipping the full
        // sum would give other results near the ends of the range.
        const uint8_t sum = ClipPixel(static_cast<int16_t>(in.prediction.samples[i] + in.residual.values[i]));
        ASSERT_EQ(sums[0].samples[i], inside ? sum : kGuardByte) << i;
      }
    }
  }
}

TEST(ResidualKernels, SumsWrapInSixteenBitsAndClip) {
  // 255 + 32767 = 33022 wraps to -32514 and clips to 0, where a saturating addition would give
  // 255. The milder cases clip without wrapping: 200 - 300 gives 0 and 200 + 300 gives 255.
  const struct {
    uint8_t prediction;
    int16_t residual;
    uint8_t sum;
  } cases[] = {{250, 10, 255}, {5, -6, 0}, {200, -300, 0}, {200, 300, 255}, {255, 32767, 0}, {0, -32768, 0}, {7, 0, 7}};
  for (OrcSimd simd : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    for (const auto& test : cases) {
      alignas(16) uint8_t pixels[8 * kRowValues];
      alignas(16) int16_t residual[8 * kRowValues];
      std::fill(std::begin(pixels), std::end(pixels), test.prediction);
      std::fill(std::begin(residual), std::end(residual), test.residual);
      OrcMcResidualKernelsFor(simd).OrcMcAddResidual[kOrcResidualChroma](pixels, residual);
      EXPECT_EQ(pixels[0], test.sum) << int{test.prediction} << " + " << test.residual;
      // The last of the 128 chroma samples, which shows that the kernel reaches the end of the
      // plane.
      EXPECT_EQ(pixels[127], test.sum);
    }
  }
}

}  // namespace
}  // namespace orcane
