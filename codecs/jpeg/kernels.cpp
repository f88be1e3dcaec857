/*
 * Portable scalar versions of the steps from dequantised coefficients to RGB pixels, gathered in
 * one table of function pointers. A block goes through an inverse transform by rows, then by
 * columns, into 16-bit samples with fraction bits. Chroma rows then become red, green and blue
 * terms, exact or stepped, and the RGB writers add these to luma and round to bytes.
 */
#include "codecs/jpeg/kernels.h"

#include <algorithm>
#include <cstdlib>

namespace kestrix::jpeg {
namespace {

// Half a level; added before the fraction bits are shifted out, it rounds to the nearest.
constexpr int kHalfStep = 1 << (kSampleFractionBits - 1);

// Any 16-bit coefficients stay within 24 bits, so only the products need more than 32.
constexpr auto kMultiply = [](int x, int factor) { return static_cast<int>((int64_t{x} * factor + 16384) >> 15); };

// The first pass: the transform of each row of coefficients.
[[gnu::always_inline]] inline void JPEGCore_IDCTRows(const CoefficientBlock& block, int (&rows)[8][8]) {
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) rows[row][column] = block.values[CoefficientBlock::Place(row, column)];
    InverseDct8(rows[row], kMultiply);
  }
}

// The second pass: the transform of each column of the first pass's output, into the block's samples.
[[gnu::always_inline]] inline void JPEGCore_IDCTColumns(const int (&rows)[8][8], Sample* samples, ptrdiff_t stride) {
  for (int x = 0; x < 8; ++x) {
    int column[8];
    for (int y = 0; y < 8; ++y) column[y] = rows[y][x];
    InverseDct8(column, kMultiply);
    // Extreme coefficients can overshoot 16 bits; without the clamp the cast would wrap bright
    // into dark.
    for (int y = 0; y < 8; ++y)
      samples[y * stride + x] = static_cast<Sample>(std::clamp<int>(column[y], INT16_MIN, INT16_MAX));
  }
}

void Transform(const CoefficientBlock& block, Sample* samples, ptrdiff_t stride) {
  int rows[8][8];
  JPEGCore_IDCTRows(block, rows);
  JPEGCore_IDCTColumns(rows, samples, stride);
}

int Limited(int chroma) { return std::clamp(chroma, -kChromaLimit, kChromaLimit); }

void ExactTerms(const Sample* cb, const Sample* cr, ChromaTerms terms, int width) {
  for (int x = 0; x < width; ++x) {
    terms.red[x] = static_cast<Sample>(kCrToRed * Limited(cr[x]) >> 15);
    // Both products are summed before the one shift, so green is rounded once, downwards.
    terms.green[x] = static_cast<Sample>((-kCbToGreen * Limited(cb[x]) - kCrToGreen * Limited(cr[x])) >> 15);
    terms.blue[x] = static_cast<Sample>(kCbToBlue * Limited(cb[x]) >> 15);
  }
}

// Each product is rounded by itself, halves away from zero.
int SteppedTerm(int chroma, int weight) {
  // Chroma is first rounded to whole levels, which drops its fraction.
  const int steps = (Limited(chroma) + kHalfStep) >> kSampleFractionBits;
  // Working on the magnitude makes rounding symmetric: -3 steps at a weight of 512 give (1536 +
  // 512) >> 10 = 2, so -2, where shifting the signed sum would give -1.
  const int magnitude = (std::abs(steps) * weight + 512) >> 10;
  return steps < 0 ? -magnitude : magnitude;
}

void SteppedTerms(const Sample* cb, const Sample* cr, ChromaTerms terms, int width) {
  for (int x = 0; x < width; ++x) {
    terms.red[x] = static_cast<Sample>(SteppedTerm(cr[x], kCrToRed));
    terms.green[x] = static_cast<Sample>(-SteppedTerm(cb[x], kCbToGreen) - SteppedTerm(cr[x], kCrToGreen));
    terms.blue[x] = static_cast<Sample>(SteppedTerm(cb[x], kCbToBlue));
  }
}

// The parameters are the byte positions of the channels within a four-byte pixel.
template <int kRed, int kGreen, int kBlue, int kAlpha>
void WriteRgb(const Sample* luma, ChromaTerms terms, uint8_t* pixels, int width) {
  const auto level = [](int sum) {
    // Samples are centred on zero, so a sum of 0 becomes 128. The sum is an int and cannot wrap
    // before it is clamped.
    return static_cast<uint8_t>(std::clamp(((sum + kHalfStep) >> kSampleFractionBits) + 128, 0, 255));
  };
  for (int x = 0; x < width; ++x, pixels += 4) {
    pixels[kRed] = level(luma[x] + terms.red[x]);
    pixels[kGreen] = level(luma[x] + terms.green[x]);
    pixels[kBlue] = level(luma[x] + terms.blue[x]);
    pixels[kAlpha] = 255;
  }
}

}  // namespace

// The first writer stores bytes as A, R, G, B and the second as B, G, R, A. The entries are
// positional, so they must follow the order of the fields in Kernels.
const Kernels kKernels_C = {Transform, ExactTerms, SteppedTerms, WriteRgb<1, 2, 3, 0>, WriteRgb<2, 1, 0, 3>};

}  // namespace kestrix::jpeg
