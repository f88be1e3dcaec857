// The kernels that carry two luma rows and their chroma row out to the caller's buffer.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/os/cpu.h"

namespace orcane {

enum OrcOutputLayout {
  kBiplanarLayout,  // 4:2:0, luma and interleaved CbCr
  kPackedLayout,    // 4:2:2 as Cb Y Cr Y; each chroma row serves two rows
};

enum OrcSampleTreatment {
  kCopySamples,
  kConvertRange,   // from full range to video range, with a rounding dither
  kDitherSamples,  // plus or minus 1 at random
};

// Each step of 16 pixels takes 16 table bytes for either luma row and 16 for the chroma row.
inline constexpr int kDitherStep = 48;
inline constexpr uint32_t kDitherPositionMask = 4095;
using OrcDitherTable = std::array<uint8_t, kDitherPositionMask + 1 + kDitherStep>;

// The conversion to video range: 16 + (scale * sample + 2 * noise - 256) / 256, at least 16 and at most the ceiling.
struct OrcRangeMapping {
  int scale;
  int ceiling;
};
inline constexpr int kVideoRangeFloor = 16;
inline constexpr OrcRangeMapping kLumaRange = {220, 235};
inline constexpr OrcRangeMapping kChromaRange = {225, 240};

struct OrcRowPair {
  std::array<const uint8_t*, 3> source;  // upper luma, lower luma, chroma
  std::array<uint8_t*, 3> destination;   // the last only in the biplanar layout
  int width;                             // a multiple of 16
  const uint8_t* lumaTable;              // 256 entries applied before the treatment, or null
  const uint8_t* noise;                  // an OrcDitherTable
  uint32_t position;                     // in it
};

// Returns the sum of the three source rows read as little-endian 16-bit words, of which 12 bits matter: the next row
// pair's position in the table comes from it. A copy returns 0.
using OrcRowWriter = uint32_t (*)(const OrcRowPair& rows);

using OrcRowWriters = std::array<std::array<OrcRowWriter, 3>, 2>;  // [layout][treatment]

extern const OrcRowWriters kRowWriters;
extern const OrcRowWriters kRowWritersSse2;

inline const OrcRowWriters& RowWritersFor(OrcSimd level) {
  return level == OrcSimd::kSse2 ? kRowWritersSse2 : kRowWriters;
}

}  // namespace orcane
