#include "codecs/mpeg4/kernels/idct.h"

namespace kestrix::mpeg4 {
namespace {

// Hostile coefficients overflow 32-bit products.
using Wide = int64_t;
using Line = std::array<Wide, kBlockSize>;

struct WideArithmetic {
  template <int kFactor>
  static Wide Times(Wide x) {
    return (x * kFactor + (1 << 14)) >> 15;
  }
};

// Divides by 2^bits, with halves rounded away from zero.
constexpr int16_t RoundedShift(int32_t value, int bits) {
  return static_cast<int16_t>((value + (1 << (bits - 1)) + (value >> 31)) >> bits);
}

// The contribution of each coefficient to each sample, in units of 2^-20.
constexpr int kWeightBits = 20;
constexpr int32_t kDcWeight = 1 << (kWeightBits - 3);

// 32768 c(k) cos((2x + 1) k pi / 16) for the first half of a line. The second mirrors it, negated for odd k.
constexpr int32_t kBasis[kBlockSize][kBlockSize / 2] = {{23170, 23170, 23170, 23170},   {32138, 27246, 18205, 6393},
                                                        {30274, 12540, -12540, -30274}, {27246, -6393, -32138, -18205},
                                                        {23170, -23170, -23170, 23170}, {18205, -32138, 6393, 27246},
                                                        {12540, -30274, 30274, -12540}, {6393, -18205, 27246, -32138}};

constexpr int32_t BasisWeight(int u, int v, int x, int y) {
  const int32_t product = kBasis[u][std::min(x, 7 - x)] * kBasis[v][std::min(y, 7 - y)];
  const bool isExactEighth = u % 4 == 0 && v % 4 == 0;
  const int32_t weight = !isExactEighth ? product >> 12 : product < 0 ? -kDcWeight : kDcWeight;
  return (u * (x > 3) + v * (y > 3)) % 2 ? -weight : weight;
}

// A weight has 19 bits. In two parts, it needs only the 16-bit multiplications that SSE2 has.
struct BasisPicture {
  static constexpr int kLowBits = 4;
  BlockValues high;
  BlockValues low;
};

constexpr auto kBasisPictures = [] {
  std::array<BasisPicture, 64> pictures{};
  for (int index = 0; index < 64; ++index) {
    for (int i = 0; i < 64; ++i) {
      const int32_t weight = BasisWeight(index % 8, index / 8, i % 8, i / 8);
      pictures[index].high[i] = static_cast<int16_t>(weight >> BasisPicture::kLowBits);
      pictures[index].low[i] = static_cast<int16_t>(weight & ((1 << BasisPicture::kLowBits) - 1));
    }
  }
  return pictures;
}();

// For a block with nothing but the DC and the coefficient at `index`.
void MPEG4Core_IDCTTwoCoefficients(const BlockValues& coefficients, int index, BlockValues& residual) {
  const BasisPicture& picture = kBasisPictures[index];
  const int32_t dc = coefficients[0] * kDcWeight;
  const int16_t ac = coefficients[index], scaledAc = static_cast<int16_t>(ac << BasisPicture::kLowBits);
  for (size_t i = 0; i < residual.size(); ++i)
    residual[i] =
        RoundedShift(dc + picture.high[i] * scaledAc + static_cast<int16_t>(picture.low[i] * ac), kWeightBits);
}

// One dimension of the cosine transform, whose factors have ten fractional bits.
inline Line CosineStep(const Line& x) {
  const auto times = [](Wide value, int factor) { return value * factor >> 10; };
  const Wide g = x[1] + x[5] - x[3] - x[7], h = 2 * (x[3] - x[5]), k7 = times(x[7], 2896);
  const Wide f = times(x[5] - x[7], 1448), f1 = g - f, f2 = g + f;
  const Wide h2 = times(h + k7, 946), h4 = times(h - k7, -392);
  const Wide odd0 = times(h2 + f2, 1004), odd1 = times(h4 - f1, 851);
  const Wide odd2 = times(h4 + f1, 569), odd3 = times(h2 - f2, 200);

  const Wide k4 = times(x[4], 724), k6 = times(x[6], 1448);
  const Wide w1 = times(x[2] - x[6] - k6, -392), w2 = times(x[2] - x[6] + k6, 946);
  const Wide even0 = x[0] + k4 + w2, even1 = x[0] - k4 - w1, even2 = x[0] - k4 + w1, even3 = x[0] + k4 - w2;
  return {even0 + odd0, even1 - odd1, even2 + odd2, even3 - odd3,
          even3 + odd3, even2 - odd2, even1 + odd1, even0 - odd0};
}

// Transforms the columns of the transformed rows, and rounds off the lowest bits of the results.
template <class Step>
void TransformColumns(const std::array<Line, kBlockSize>& rows, Step step, int bits, BlockValues& residual) {
  for (int x = 0; x < kBlockSize; ++x) {
    Line column;
    for (int v = 0; v < kBlockSize; ++v) column[v] = rows[v][x];
    column = step(column);
    for (int y = 0; y < kBlockSize; ++y)
      residual[y * kBlockSize + x] = static_cast<int16_t>((column[y] + (1 << (bits - 1))) >> bits);
  }
}

}  // namespace

void MPEG4Core_IDCT(const Kernels& kernels, const CoefficientBlock& block, BlockValues& residual) {
  const int16_t dc = block.values[0];
  if (block.maxRow == 0 && block.maxCol == 0) {
    residual.fill(RoundedShift(dc, 3));
  } else if (block.coefCount == 1 || (block.coefCount == 2 && dc != 0)) {
    MPEG4Core_IDCTTwoCoefficients(block.values, block.maxRow * kBlockSize + block.maxCol, residual);
  } else {
    kernels.idctTangent(block.values, block.maxRow, residual);
  }
}

void MPEG4Core_IDCTTangent(const BlockValues& coefficients, int rowLimit, BlockValues& residual) {
  const auto step = [](const Line& line) { return TangentStep<WideArithmetic>(line); };
  std::array<Line, kBlockSize> rows{};
  for (int v = 0; v <= rowLimit; ++v) {
    for (int u = 0; u < kBlockSize; ++u) rows[v][u] = coefficients[v * kBlockSize + u] << kTangentPrescaleBits;
    rows[v] = step(rows[v]);
    for (Wide& value : rows[v]) value = static_cast<int16_t>(value);
  }
  TransformColumns(rows, step, kTangentOutputBits, residual);
}

void MPEG4Core_IDCTCosine(const BlockValues& coefficients, BlockValues& residual) {
  // 256, and a factor of 1 / sqrt(2) for each frequency that is zero.
  constexpr int kScales[] = {256, 181, 128};
  std::array<Line, kBlockSize> rows;
  for (int v = 0; v < kBlockSize; ++v) {
    for (int u = 0; u < kBlockSize; ++u) rows[v][u] = coefficients[v * kBlockSize + u] * kScales[(u == 0) + (v == 0)];
    rows[v] = CosineStep(rows[v]);
  }
  TransformColumns(rows, CosineStep, 10, residual);
}

}  // namespace kestrix::mpeg4
