// Debugging aids: a stream's units in a file, and a macroblock's samples as text. The library never calls them.

#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "orcane/common/planes.h"
#include "orcane/os/status.h"

namespace orcane {

template <class T>
constexpr T* OrcFirstNonNull(T* first, T* second) {
  return first ? first : second;
}

enum class OrcDumpKind { kDecoder, kEncoder, kPlain };

// The first two kinds have the current date and time in their names.
std::string OrcDumpFileName(OrcDumpKind kind);

// Opens the file for writing unless `file` is set already. It stays null when that fails.
void OrcDumpFileOpen(OrcDumpKind kind, std::FILE*& file);

// Appends unescaped units as an Annex B stream. Does nothing without a file.
OrcStatus OrcDumpNalsToFile(std::span<const std::span<const uint8_t>> units, std::FILE* file);

// Prints one macroblock of a frame or a field and counts it, until `counter` reaches 50000, or 10000 for fields.
void OrcDumpMbInfo(const OrcPicturePlanes& planes, OrcStructure structure, int mbX, int mbY, int& counter,
                   std::FILE* out = stdout);

}  // namespace orcane
