/*
 * Maps decoded samples to video range through two lookup tables and writes them out as '2vuy', two
 * luma rows at a time. The tables are built beforehand from the gamma and the input range. When
 * they would only limit the samples, the kernel's direct writer is used instead.
 */
#include "codecs/mpeg4/output.h"

#include <cmath>

namespace kestrix::mpeg4 {
namespace {

constexpr double kVideoBlack = 16, kLumaSpan = 219, kChromaSpan = 224;

// Limits before the cast, since a double outside the range of uint8_t has no defined conversion.
// Adding 0.5 rounds to nearest.
uint8_t ToVideoRange(double fraction, double span) {
  return static_cast<uint8_t>(
      std::clamp<double>(fraction * span + kVideoBlack + 0.5, kMinOutputSample, kMaxOutputSample));
}

}  // namespace

OutputTables MPEG4Core_BuildOutputTables(uint32_t gamma, bool fullRange) {
  const double exponent = gamma >> 16;
  OutputTables tables{.onlyLimit = gamma >> 16 == 1 && !fullRange};
  for (int i = 0; i < 256; ++i) {
    const double luma = fullRange ? i / 255.0 : (i - kVideoBlack) / kLumaSpan;
    const double chroma = fullRange ? (i - 1) / 254.0 : (i - kVideoBlack) / kChromaSpan;
    // Samples below black give a negative luma, which is mirrored around the power; with exponent
    // 1 it comes back unchanged.
    const double corrected = luma >= 0 ? std::pow(luma, exponent) : -0.25 * std::pow(-4 * luma, exponent);
    tables.lumaTable[i] = ToVideoRange(corrected, kLumaSpan);
    tables.chromaTable[i] = ToVideoRange(chroma, kChromaSpan);
  }
  return tables;
}

void MPEG4Core_WritePicture2vuy(const Kernels& kernels, const OutputTables& tables, const MPEG4Frame& frame,
                                Area destination) {
  const auto mapLuma = [&](uint8_t sample) { return tables.lumaTable[sample]; };
  const auto mapChroma = [&](uint8_t sample) { return tables.chromaTable[sample]; };
  const auto& [luma, cb, cr] = frame.planes;
  for (int y = 0; y < luma.height; y += 2) {
    const RowPair rows{
        {luma.Sample(0, y), luma.Sample(0, y + 1)}, cb.Sample(0, y / 2), cr.Sample(0, y / 2), luma.width};
    const Area pair{destination.Row(y), destination.stride};
    if (tables.onlyLimit) {
      kernels.writeRows2vuy(pair, rows);
    } else {
      WriteMappedRows2vuy(pair, rows, mapLuma, mapChroma);
    }
  }
}

}  // namespace kestrix::mpeg4
