// Which macroblocks the denoiser found flat. They are quantised more finely, since nothing in them hides an error.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/os/memory.h"

namespace orcane {

// The macroblock grid, and that grid moved eight samples right and down.
inline constexpr int OrcPreMapCount = 2;

inline constexpr int32_t kOrcNotFlat = -1;

struct OrcPreMbMapSet {
  int mbWidth = 0;
  int mbHeight = 0;
  // In raster order: the summed ranges of a flat block's three components, or kOrcNotFlat. All 0 without the denoiser.
  std::array<OrcBuffer<int32_t>, OrcPreMapCount> maps;
};

[[nodiscard]] OrcStatus OrcPreMbMapSetCreate(OrcPreMbMapSet& set, int mbHeight, int mbWidth);

// Sets every byte of the maps to `byte`, so 0xFF marks every macroblock as not flat.
void OrcPreMbMapFill(OrcPreMbMapSet& set, uint8_t byte);
inline void OrcPreMbMapClear(OrcPreMbMapSet& set) { OrcPreMbMapFill(set, 0); }

// `qp`, clipped to 0..51 and lowered for a macroblock that is flat but not uniform.
int OrcPreMbQpAdjust(const OrcPreMbMapSet& set, int mbAddr, int qp);

// A diagnostic: writes the first map as a raw grey image into the temporary folder, unless the file is there already.
void OrcPreDumpMbMap(const OrcPreMbMapSet& set, uint32_t frameNumber);

}  // namespace orcane
