// The grain that a stream may ask to have added to its luma on output. Each macroblock takes a window of one tile of
// noise, at a place drawn from a shift register that is seeded for each picture.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/decoder/output/picture_writer.h"
#include "orcane/os/memory.h"

namespace orcane {

inline constexpr int kMaxNoiseStrength = 12;

struct OrcNoiseSettings {
  int strength = 0;  // in eighths of the tile's own, from 1
  int32_t poc = 0;   // these two choose the seed
  int idrPicId = 0;
};

// The tile holds sixteenths of a sample value.
inline constexpr int kNoiseShift = 4;

// Adds a window of the tile to the luma of one macroblock of the output.
using OrcNoiseAdder = void (*)(Block<uint8_t> pixels, Block<const int8_t> noise);
using OrcNoiseAdders = std::array<OrcNoiseAdder, 2>;  // [layout]

extern const OrcNoiseAdders kNoiseAdders;
extern const OrcNoiseAdders kNoiseAddersSse2;

inline const OrcNoiseAdders& NoiseAddersFor(OrcSimd level) {
  return level == OrcSimd::kSse2 ? kNoiseAddersSse2 : kNoiseAdders;
}

// The tile at every strength.
using OrcDitherTables = OrcBuffer<int8_t, OrcMemScheme::kCacheLine>;

// Does nothing when they have been built.
[[nodiscard]] OrcStatus OrcPicBuildDitherTables(OrcDitherTables& tables);

// Writes the frame with noise. No luma table applies. OrcErrFormat for a strength above kMaxNoiseStrength.
[[nodiscard]] OrcStatus OrcPicOutputDithered(const OrcPlaneView& frame, const OrcOutputTarget& target,
                                             const OrcNoiseSettings& settings, const OrcDitherTables& tables,
                                             OrcSimd simd);

}  // namespace orcane
