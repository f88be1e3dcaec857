// Inverse quantisation by the H.263 method and the MPEG method (ISO/IEC 14496-2 7.4.4).

#pragma once

#include <algorithm>

#include "codecs/mpeg4/block.h"

namespace kestrix::mpeg4 {

inline constexpr int kMinQuant = 1;
inline constexpr int kMaxQuant = 31;

// Weights in natural order.
using QuantMatrix = std::array<uint8_t, 64>;

constexpr int16_t SaturateCoefficient(int value) {
  return static_cast<int16_t>(std::clamp(value, kMinCoefficient, kMaxCoefficient));
}

// Table 7-1. It is never 0, not even for the forbidden quantiser 0.
int MPEG4Core_DCScaler(int quant, int block);

constexpr int16_t MPEG4Core_DequantH263Coefficient(int level, int quant) {
  const int sign = (level > 0) - (level < 0);
  return SaturateCoefficient(2 * quant * level + sign * ((quant - 1) | 1));
}

// Every position as an inter coefficient; an intra block then takes its DC scaled by `dcScaler` instead.
void MPEG4Core_DequantH263Inter(BlockValues& levels, int quant);
void MPEG4Core_DequantH263Intra(BlockValues& levels, int quant, int dcScaler);

// Both include mismatch control.
// The DC of an intra block is scaled by `dcScaler`; an inter block's is a coefficient like the others, and
// `dcScaler` is not used.
template <bool kIntra>
void MPEG4Core_DequantMPEG(BlockValues& levels, int quant, int dcScaler, const QuantMatrix& matrix);

}  // namespace kestrix::mpeg4
