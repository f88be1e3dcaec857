/*
 * Turns the levels read from the bitstream back into transform coefficients, in place and
 * saturated. The H.263 method rescales each level from the quantiser alone; the MPEG method also
 * applies a weight per position and then fixes the parity of the whole block. In intra blocks the
 * DC takes neither path but is multiplied by the scaler that depends on quantiser and plane.
 */
#include "codecs/mpeg4/quantisation.h"

#include <numeric>

#include "codecs/mpeg4/frame.h"

namespace kestrix::mpeg4 {
namespace {

int16_t MPEG4Core_DequantMPEGCoefficient(int level, int quant, int weight, bool intra) {
  const int sign = (level > 0) - (level < 0);
  // With quant 5 and weight 16, an inter level of 3 gives (6 + 1) * 16 * 5 / 16 = 35, an intra one
  // 30. Division truncates towards zero, so -3 gives exactly the negatives.
  return SaturateCoefficient((2 * level + (intra ? 0 : sign)) * weight * quant / 16);
}

// 7.4.4.5: an odd sum keeps inverse transforms from rounding an exact half in different directions.
void ControlMismatch(BlockValues& coefficients) {
  if (std::accumulate(coefficients.begin(), coefficients.end(), 0) % 2 == 0) coefficients.back() ^= 1;
}

}  // namespace

int MPEG4Core_DCScaler(int quant, int block) {
  if (quant >= 1 && quant <= 4) return 8;
  // Quantiser 10 gives chroma (10 + 13) / 2 = 11 and luma 10 + 8 = 18.
  if (block >= kLumaBlocks) return quant >= 5 && quant <= 24 ? (quant + 13) / 2 : quant - 6;
  if (quant >= 5 && quant <= 8) return 2 * quant;
  return quant >= 9 && quant <= 24 ? quant + 8 : 2 * quant - 16;
}

void MPEG4Core_DequantH263Inter(BlockValues& levels, int quant) {
  for (int16_t& level : levels) level = MPEG4Core_DequantH263Coefficient(level, quant);
}

void MPEG4Core_DequantH263Intra(BlockValues& levels, int quant, int dcScaler) {
  // Taken before the inter pass, which overwrites levels[0] as well.
  const int16_t dc = SaturateCoefficient(levels[0] * dcScaler);
  MPEG4Core_DequantH263Inter(levels, quant);
  levels[0] = dc;
}

template <bool kIntra>
void MPEG4Core_DequantMPEG(BlockValues& levels, int quant, int dcScaler, const QuantMatrix& matrix) {
  if constexpr (kIntra) levels[0] = SaturateCoefficient(levels[0] * dcScaler);
  for (size_t i = kIntra ? 1 : 0; i < levels.size(); ++i)
    levels[i] = MPEG4Core_DequantMPEGCoefficient(levels[i], quant, matrix[i], kIntra);
  ControlMismatch(levels);
}

template void MPEG4Core_DequantMPEG<false>(BlockValues&, int, int, const QuantMatrix&);
template void MPEG4Core_DequantMPEG<true>(BlockValues&, int, int, const QuantMatrix&);

}  // namespace kestrix::mpeg4
