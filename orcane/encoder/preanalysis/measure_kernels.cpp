/*
 * Holds the portable versions of the sample passes and picks the table of kernels to use. The
 * macroblock measures cut their input into blocks and work from each block's sums, while the
 * texture measures add up weighted steps along a path. Callers reach these functions through the
 * table that OrcPreKernelsFor returns; whatever is not SSE2 gets the portable one.
 */
#include "orcane/encoder/preanalysis/measure_kernels.h"

#include <cstdlib>

#include "orcane/common/planes.h"

namespace orcane {
namespace {

// Block `index`, in raster order, of a macroblock cut into blocks of Size x Size.
template <int Size>
Block<const uint8_t> BlockOf(Block<const uint8_t> mb, int index) {
  constexpr int kPerRow = kMbSize / Size;
  return mb.At(index % kPerRow * Size, index / kPerRow * Size);
}

struct BlockDeviation {
  int mean;  // Rounded.
  uint32_t absDev;
};

BlockDeviation OrcPreBlockMean4x4_C(Block<const uint8_t> block) {
  // A block with half its samples at 0 and half at 255 has a mean of 127.5, rounded to 128, and
  // deviates by 8 * 128 + 8 * 127 = 2040.
  const int mean = static_cast<int>(OrcPreBlockSums<4>::Of(block).Mean());
  uint32_t absDev = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) absDev += std::abs(block(x, y) - mean);
  return {mean, absDev};
}

// The left and the right 8x8 block of a strip of eight rows.
void OrcPreBlockMean8x8_C(Block<const uint8_t> strip, uint8_t* means, uint32_t* variances) {
  for (int side = 0; side < 2; ++side) {
    const auto sums = OrcPreBlockSums<8>::Of(strip.At(8 * side, 0));
    means[side] = static_cast<uint8_t>(sums.Mean());
    variances[side] = sums.VarianceAboutRoundedMean();
  }
}

OrcPreMbMeasure MeasureMb(Block<const uint8_t> mb) {
  OrcPreMbMeasure measure{};
  int sumOfMeans = 0;
  for (int index = 0; index < 16; ++index) {
    const BlockDeviation block = OrcPreBlockMean4x4_C(BlockOf<4>(mb, index));
    sumOfMeans += block.mean;
    measure.absDev += block.absDev;
  }
  measure.mean = static_cast<uint8_t>((sumOfMeans + 8) >> 4);
  for (int half = 0; half < 2; ++half) {
    // The upper strip fills entries 0 and 1 and the lower one 2 and 3, which is raster order.
    OrcPreBlockMean8x8_C(mb.At(0, 8 * half), &measure.mean8x8[2 * half], &measure.variance8x8[2 * half]);
  }
  return measure;
}

std::array<uint32_t, 16> OrcRcBlockMeasure4x4_C(Block<const uint8_t> mb) {
  std::array<uint32_t, 16> variances;
  for (int index = 0; index < 16; ++index) {
    variances[index] = OrcPreBlockSums<4>::Of(BlockOf<4>(mb, index)).VarianceAboutRoundedMean();
  }
  return variances;
}

uint32_t SadMb(Block<const uint8_t> a, Block<const uint8_t> b) {
  uint32_t sad = 0;
  for (int y = 0; y < kMbSize; ++y)
    for (int x = 0; x < kMbSize; ++x) sad += std::abs(a(x, y) - b(x, y));
  return sad;
}

uint32_t PathTexture(Block<const uint8_t> block, int stepShift) {
  const auto sample = [block](int place) {
    // Bits 0 and 2 of the place make the column, bits 1, 3 and 4 the row. Place 13, binary 01101,
    // is column 3 and row 2, so the sample at (6, 2).
    const int column = (place & 1) | (place >> 1 & 2);
    const int row = (place >> 1 & 1) | (place >> 2 & 6);
    return int{block(2 * column, row)};
  };
  uint32_t texture = 0;
  // 32 places make 31 steps. The shift rounds down, so with a shift of 1 a step of 1 becomes 0 and
  // weighs nothing, while -1 stays -1 and weighs 1.
  for (int place = 0; place < 31; ++place)
    texture += OrcPreStepWeight((sample(place) - sample(place + 1)) >> stepShift);
  return texture;
}

std::array<uint32_t, 4> OrcPreTexture8x8_C(Block<const uint8_t> mb) {
  std::array<uint32_t, 4> textures;
  for (int index = 0; index < 4; ++index) textures[index] = PathTexture(BlockOf<8>(mb, index), 0);
  return textures;
}

std::array<uint32_t, 2> ChromaTexture(Block<const uint8_t> cbcr) {
  // Cb and Cr alternate, and the path visits every second column, so it stays within one
  // component. Two paths, 8 bytes apart, cover all 64 of its samples.
  const auto component = [cbcr](int x) { return PathTexture(cbcr.At(x, 0), 1) + PathTexture(cbcr.At(x + 8, 0), 1); };
  return {component(0), component(1)};
}

std::array<uint32_t, 2> SumChromaRow(const uint8_t* cbcr, int bytes) {
  std::array<uint32_t, 2> sums{};
  for (int x = 0; x < bytes; ++x) sums[x & 1] += cbcr[x];
  return sums;
}

OrcPreProductSums SumProductsRow(const uint8_t* x, const uint8_t* y, int width) {
  OrcPreProductSums sums;
  for (int i = 0; i < width; ++i) {
    sums.x += x[i];
    sums.y += y[i];
    // At the full width of 65536, squares of 255 add up to 4261478400, which still fits in 32
    // bits.
    sums.xx += x[i] * x[i];
    sums.yy += y[i] * y[i];
    sums.xy += x[i] * y[i];
  }
  return sums;
}

constexpr OrcPreKernels kPortable = {MeasureMb,     OrcRcBlockMeasure4x4_C, SadMb,         OrcPreTexture8x8_C,
                                     ChromaTexture, SumChromaRow,           SumProductsRow};

}  // namespace

const OrcPreKernels& OrcPreKernelsFor(OrcSimd simd) { return simd == OrcSimd::kSse2 ? OrcPreKernelsSse2() : kPortable; }

}  // namespace orcane
