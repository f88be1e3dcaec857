// Debugging aids that write planes to numbered raw files. The library never calls them.
// Anyone can guess the names, so a file that is there already, or a link, is left alone; like any that cannot be made.

#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orcane {

// Planes of one byte per value, with packed rows.
struct OrcDumpPlanes {
  int width = 0;
  int height = 0;
  std::array<const uint8_t*, 3> samples{};  // Y, U and V, each of the full size.
  std::span<const uint8_t* const> mbMaps;   // Each with one value per whole macroblock.
};

void OrcDumpYuvFrame(const OrcDumpPlanes& planes, const char* folder = "/tmp");
void OrcDumpSadFrame(const OrcDumpPlanes& planes, size_t mapIndex, const char* folder = "/tmp");

}  // namespace orcane
