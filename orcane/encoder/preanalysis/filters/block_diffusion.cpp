/*
 * Smooths a luma plane by moving each sample towards its four neighbours, with weights taken from
 * shared tables. The noise of each macroblock is first measured into the state's strengths, and
 * the block-wise diffusion turns the highest of them into extra iterations, level and strength.
 * The measurement must therefore come before that call and belong to the same picture, while the
 * plane-wide version needs no state. Both run the same kernel.
 */
#include "orcane/encoder/preanalysis/filters/block_diffusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

constexpr int kLevelStep = 16;  // Weight row k is that of level 16 (k + 1).
constexpr int kLevelRows = 6;
constexpr int kMostStrength = 128;

struct Tables {
  std::array<std::array<int, 511>, kLevelRows> weights;  // By difference + 255.
  std::array<int, 256> attenuation;                      // 1024 e^(-n / 20).
};

Tables MakeTables() {
  Tables tables;
  for (int row = 0; row < kLevelRows; ++row) {
    // Rows 0 and 1 share a spread of 20, and row 5 reaches 100; without the maximum, row 0 would
    // divide by zero.
    const double spread = 20.0 * std::max(row, 1);
    const int peak = row + 1 < kLevelRows ? -1 : 0;
    for (int d = -255; d <= 255; ++d) {
      tables.weights[row][d + 255] = static_cast<int>(16384 * std::exp(-(d - peak) * (d - peak) / (spread * spread)));
    }
  }
  for (int n = 0; n < 256; ++n) tables.attenuation[n] = static_cast<int>(1024 * std::exp(-n / 20.0));
  return tables;
}

const Tables& SharedTables() {
  static const Tables tables = MakeTables();
  return tables;
}

int DifferenceWeight(int difference) {
  constexpr std::array<uint8_t, 14> kWeights = {0, 0, 0, 0, 1, 6, 6, 6, 6, 6, 6, 8, 8, 64};
  return kWeights[std::min<size_t>(std::abs(difference), kWeights.size() - 1)];
}

// Eight rows of diagonal differences, and the last of them once more.
using Window = std::array<uint8_t, 72>;

int DiagonalRoughness(const Window& window) {
  // The highest place is 61, whose partner 70 lies in the repeated row; eight rows alone would end
  // at 63.
  const auto step = [&window](int at) { return DifferenceWeight(window[at] - window[at + 9]); };
  int sum = 0;
  for (int even = 0; even <= 60; even += 2) {
    const int shift = even >> 4 & 1;
    sum += step(even + shift) + step(even + 2 - shift);
  }
  return sum;
}

// Fine texture counts in full. It is damped when there is much of it, or more in one orientation than in the other.
uint8_t WindowStrength(Block<const uint8_t> luma) {
  Window plain;
  Window transposed;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Comparing two samples ahead both ways makes an 8x8 window read 10x10 samples.
      plain[8 * y + x] = transposed[8 * x + y] = static_cast<uint8_t>(std::abs(luma(x, y) - luma(x + 2, y + 2)));
    }
  }
  for (int x = 0; x < 8; ++x) plain[64 + x] = transposed[64 + x] = plain[56 + x];

  const int roughness = DiagonalRoughness(plain);
  const int amount = std::min(roughness, 255);
  const int bias = std::min(std::abs(roughness - DiagonalRoughness(transposed)), 255);
  const auto& attenuation = SharedTables().attenuation;
  // Each factor is at most 1024, so the shift by 20 undoes both. With a bias of 4, an amount of 97
  // stays 97, while 117 becomes 376 * 1024 * 117 >> 20 = 42.
  return static_cast<uint8_t>(attenuation[std::max(bias - 4, 0)] * attenuation[std::max(amount - 97, 0)] * amount >>
                              20);
}

// The windows of a macroblock start at each of its 4x4 blocks, in raster order.
void OrcPreMbStrengthWindows(Block<const uint8_t> mb, uint8_t* strengths) {
  for (int i = 0; i < kOrcStrengthsPerMb; ++i) strengths[i] = WindowStrength(mb.At(i % 4 * 4, i / 4 * 4));
}

// In place and column by column, so each sample sees the new values to its left and above.
void Diffuse(Block<uint8_t> area, int width, int height, const OrcPreDiffusion& diffusion) {
  // The clamp keeps both `row` and `row + 1` inside the table. Level 40 gives row 1 and a share of
  // 8, an even blend of rows 1 and 2; level 96 gives row 4 and a share of 16, which is row 5
  // alone.
  const int level = std::clamp(diffusion.level, kLevelStep + 1, kLevelStep * kLevelRows);
  const int strength = std::min(diffusion.strength, kMostStrength);
  const int row = (level - 1) / kLevelStep - 1;
  const int upperShare = level - kLevelStep * (row + 1);
  // Pointing at the middle lets differences from -255 to 255 serve as indices.
  const int* const lower = &SharedTables().weights[row][255];
  const int* const upper = &SharedTables().weights[row + 1][255];

  for (int iteration = 0; iteration < diffusion.iterations; ++iteration) {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        const int centre = area(x, y);
        // The step upwards decides the higher level's share of all four weights.
        const int common = upper[area(x, y - 1) - centre] * upperShare;
        int flow = 0;
        for (const int neighbour : {area(x - 1, y), area(x + 1, y), area(x, y - 1), area(x, y + 1)}) {
          const int difference = neighbour - centre;
          flow += ((lower[difference] * (kLevelStep - upperShare) + common) >> 4) * difference;
        }
        // Weights peak at 2^14 and strength at 2^7, so one neighbour moves the sample by about
        // half their difference at most. The product reaches no more than 16384 * 255 * 4 * 128 =
        // 2139095040, which still fits a 32-bit int.
        area(x, y) = ClipPixel(centre + (flow * strength >> 22));
      }
    }
  }
}

std::span<const uint8_t> StrengthsOf(const OrcPreFilterState& state, int index) {
  return state.strengths.span().subspan(kOrcStrengthsPerMb * index, kOrcStrengthsPerMb);
}

}  // namespace

OrcStatus OrcPreFilterStateCreate(OrcPreFilterState& state, int mbHeight, int mbWidth) {
  state.mbWidth = mbWidth;
  state.mbHeight = mbHeight;
  return state.strengths.AllocateCleared(kOrcStrengthsPerMb * mbWidth * mbHeight);
}

void OrcPreMbStrengthStats(OrcPreFilterState& state, Block<const uint8_t> luma) {
  // The last windows of a macroblock start at 12 and read up to 21, six samples into the next one,
  // so the last row and column are left out.
  for (int mbY = 0; mbY < state.mbHeight - 1; ++mbY) {
    for (int mbX = 0; mbX < state.mbWidth - 1; ++mbX) {
      OrcPreMbStrengthWindows(luma.At(kMbSize * mbX, kMbSize * mbY),
                              &state.strengths[kOrcStrengthsPerMb * (mbY * state.mbWidth + mbX)]);
    }
  }
}

int OrcPreMbStrengthMean(const OrcPreFilterState& state, int index) {
  const std::span<const uint8_t> strengths = StrengthsOf(state, index);
  return std::accumulate(strengths.begin(), strengths.end(), 0) / kOrcStrengthsPerMb;
}

void OrcPreDiffuseBlocks(const OrcPlaneView& frame, const OrcPreDiffusion& base, const OrcPreFilterState& state) {
  constexpr int kOverlap = 2;  // With the macroblocks to the left and above.
  for (int mbX = 1; mbX < state.mbWidth - 1; ++mbX) {
    for (int mbY = 1; mbY < state.mbHeight - 1; ++mbY) {
      const std::span<const uint8_t> strengths = StrengthsOf(state, mbY * state.mbWidth + mbX);
      const int noise = *std::max_element(strengths.begin(), strengths.end());
      // A noise of 40 adds 10 iterations, 60 levels and 40 to the strength. The 18x18 area reaches
      // back over macroblocks already diffused, so the order of visits affects the result.
      Diffuse(frame.luma.At(kMbSize * mbX - kOverlap, kMbSize * mbY - kOverlap), kMbSize + kOverlap, kMbSize + kOverlap,
              {base.iterations + noise / 4, base.level + 20 + noise, base.strength + noise});
    }
  }
}

void OrcPreDiffusePlane(const OrcPlaneView& frame, const OrcPreDiffusion& diffusion) {
  Diffuse(frame.luma.At(kMbSize, kMbSize), frame.width - 2 * kMbSize, frame.height - 2 * kMbSize, diffusion);
}

}  // namespace orcane
