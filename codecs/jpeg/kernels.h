// The block transform and the conversion to RGB.
//
// A sample is 32 times the value of T.81 before its level shift: neither rounded nor limited to 8 bits.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrix::jpeg {

using Sample = int16_t;
inline constexpr int kSampleFractionBits = 5;

// Dequantised and prescaled. Columns lie in a row, which is how the transform's first pass wants them.
struct CoefficientBlock {
  static constexpr uint8_t Place(int row, int column) { return static_cast<uint8_t>(8 * column + row); }

  // In pieces that become plain stores; as one piece, compilers choose a slower string instruction.
  void Clear() {
    for (int i = 0; i < 64; i += 32) std::memset(values + i, 0, 32 * sizeof values[0]);
  }

  alignas(16) int16_t values[64];
};

// What chroma adds to luma for each of red, green and blue, along one row.
struct ChromaTerms {
  Sample *red, *green, *blue;
};

// The weights of the colour conversion, in 1/32768. Chroma counts up to twice its nominal range.
inline constexpr int kCrToRed = 45941, kCbToGreen = 11262, kCrToGreen = 23406, kCbToBlue = 57999;
inline constexpr int kChromaLimit = 255 << kSampleFractionBits;

// Rows have a multiple of eight samples.
struct Kernels {
  using TermKernel = void (*)(const Sample* cb, const Sample* cr, ChromaTerms terms, int width);
  using RgbKernel = void (*)(const Sample* luma, ChromaTerms terms, uint8_t* pixels, int width);

  void (*transform)(const CoefficientBlock& block, Sample* samples, ptrdiff_t stride);
  TermKernel exactTerms;
  TermKernel steppedTerms;  // from chroma that is first rounded to 8-bit steps
  RgbKernel writeArgb;
  RgbKernel writeBgra;
};

extern const Kernels kKernels_C, kKernels_SSE2;

// One pass of the transform. `multiply(x, factor)` is (x * factor + 16384) >> 15.
template <class Value, class Multiply>
[[gnu::always_inline]] inline void InverseDct8(Value (&x)[8], Multiply multiply) {
  constexpr int kTan1 = 6518, kTan2 = 13573, kTan3 = 21895, kCos4 = 23170;  // of n pi / 16
  const Value a = multiply(x[1], kTan1) - x[7], b = x[1] + multiply(x[7], kTan1);
  const Value c = x[3] + multiply(x[5], kTan3), d = x[5] + multiply(x[3], -kTan3);
  const Value e = multiply(x[2], kTan2) - x[6], f = x[2] + multiply(x[6], kTan2);
  const Value g = x[0] + x[4], h = x[0] - x[4];
  const Value q = a - d, s = b - c;
  const Value even[4] = {g + f, h + e, h - e, g - f};
  const Value odd[4] = {b + c, multiply(q + s, kCos4), multiply(s - q, kCos4), a + d};
  for (int i = 0; i < 4; ++i) {
    x[i] = even[i] + odd[i];
    x[7 - i] = even[i] - odd[i];
  }
}

}  // namespace kestrix::jpeg
