// The fixed-point colour arithmetic of ITU-R BT.601 and BT.709. All weights have a 15-bit fraction.

#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "pixeltransfer/kernels/layouts.h"

namespace kestrix {

inline constexpr int kColorFractionBits = 15;
inline constexpr int kNeutralChroma = 128;

constexpr uint8_t ClampToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

constexpr int BlackLevel(Range range) { return range == Range::kVideo ? 16 : 0; }

struct ToRgbWeights {
  int luma, crToR, cbToG, crToG, cbToB;
};

constexpr ToRgbWeights WeightsToRgb(Range range, ColorMatrix matrix) {
  constexpr ToRgbWeights kWeights[2][2] = {
      {{38155, 52299, -12836, -26638, 66101}, {38155, 58745, -6987, -17461, 69219}},
      {{32768, 45940, -11275, -23400, 58065}, {32768, 51603, -6137, -15339, 60804}},
  };
  return kWeights[static_cast<int>(range)][static_cast<int>(matrix)];
}

struct RgbWeights {
  int r, g, b;

  constexpr int operator()(Rgba color) const { return r * color.r + g * color.g + b * color.b; }
};

struct FromRgbWeights {
  RgbWeights y, cb, cr;
};

constexpr FromRgbWeights WeightsFromRgb(Range range, ColorMatrix matrix) {
  constexpr FromRgbWeights kWeights[2][2] = {
      {{{8412, 16508, 3219}, {-4858, -9532, 14392}, {14392, -12040, -2348}},
       {{5983, 20127, 2032}, {-3298, -11093, 14392}, {14392, -13073, -1317}}},
      {{{9794, 19222, 3749}, {-5529, -10855, 16384}, {16384, -13720, -2664}},
       {{6966, 23436, 2366}, {-3754, -12630, 16384}, {16384, -14882, -1502}}},
  };
  return kWeights[static_cast<int>(range)][static_cast<int>(matrix)];
}

// What is added to a weighted sum before `shift` bits are dropped: the sample's offset and a half for rounding.
constexpr int OffsetAndHalf(int offset, int shift) { return (2 * offset + 1) << (shift - 1); }

// Chroma is weighed on the sum of four pixels, so two more bits make their mean.
inline constexpr int kChromaSumBits = kColorFractionBits + 2;

using RangeTable = std::array<uint8_t, 256>;

// From 16..16+span to 0..255 and back, rounded half up. Chroma is mapped like luma, which keeps 128 at 128.
constexpr RangeTable ExpandTable(int span) {
  RangeTable table{};
  for (int i = 16; i < 256; ++i) table[i] = ClampToByte((2 * (i - 16) * 255 + span) / (2 * span));
  return table;
}

constexpr RangeTable CompressTable(int span) {
  RangeTable table{};
  for (int i = 0; i < 256; ++i) table[i] = ClampToByte((2 * i * span + 255) / (2 * 255) + 16);
  return table;
}

inline constexpr RangeTable LumaExpandTable = ExpandTable(219);
inline constexpr RangeTable ChromaExpandTable = ExpandTable(224);
inline constexpr RangeTable LumaCompressTable = CompressTable(219);
inline constexpr RangeTable ChromaCompressTable = CompressTable(224);

template <Range kFrom, Range kTo>
struct RangeMap {
  static uint8_t Luma(int sample) { return Map(sample, LumaExpandTable, LumaCompressTable); }
  static uint8_t Chroma(int sample) { return Map(sample, ChromaExpandTable, ChromaCompressTable); }

 private:
  static uint8_t Map(int sample, const RangeTable& expand, const RangeTable& compress) {
    if constexpr (kFrom == kTo) return static_cast<uint8_t>(sample);
    return (kTo == Range::kFull ? expand : compress)[sample];
  }
};

}  // namespace kestrix
