// One macroblock's samples outside the picture: the source that trials are measured against, or a trial's prediction
// and reconstruction.
#pragma once

#include <cstdint>
#include <cstring>

#include "orcane/common/planes.h"

namespace orcane {

inline constexpr int kMbPixelsPitch = 16;

struct OrcMbPixels {
  alignas(16) uint8_t luma[16 * kMbPixelsPitch];
  alignas(16) uint8_t chroma[8 * kMbPixelsPitch];  // Cb and Cr interleaved, as in the picture.
};

// The view of a work buffer, from one of its samples on.
template <class Sample>
constexpr Block<Sample> MbBlock(Sample* samples) {
  return {samples, kMbPixelsPitch};
}

template <int Rows>
inline void OrcMbCopyRows(Block<uint8_t> destination, Block<const uint8_t> source) {
#pragma GCC unroll 16
  for (int y = 0; y < Rows; ++y) std::memcpy(destination.Row(y), source.Row(y), kMbPixelsPitch);
}

// `mb` is a macroblock's place in a picture.
inline void OrcMbLoadPixels(const OrcPlaneView& mb, OrcMbPixels& pixels) {
  OrcMbCopyRows<16>(MbBlock(pixels.luma), mb.luma);
  OrcMbCopyRows<8>(MbBlock(pixels.chroma), mb.chroma);
}

inline void OrcMbStorePixels(const OrcPlaneView& mb, const OrcMbPixels& pixels) {
  OrcMbCopyRows<16>(mb.luma, MbBlock(pixels.luma));
  OrcMbCopyRows<8>(mb.chroma, MbBlock(pixels.chroma));
}

}  // namespace orcane
