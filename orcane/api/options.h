// The encoder's option parser. docs/options.md lists the switches.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "orcane/api/settings.h"

namespace orcane {

// How a command line differs from a plain list of "WIDTH HEIGHT SWITCHES...".
struct OrcParseMode {
  bool exitOnError = false;      // A rejection ends the process.
  bool expectFileNames = false;  // The bare tokens are "INPUT OUTPUT WIDTH HEIGHT [FRAMES]".
  bool skipProgramName = false;  // With file names: the first token is not an option.
};

// Stores the switches into `settings`, which holds the defaults; then applies the defaults of the modes and of the
// preset, derives what depends on them and checks the whole. A null token ends the list.
// A rejection prints a line and gives OrcErrParam; `settings` then holds whatever had been stored.
OrcStatus OrcApiParseOptions(std::span<const char* const> tokens, OrcEncoderSettings& settings, OrcParseMode mode = {});

// Cuts `text` in place at its blanks. The tokens point into it.
std::vector<const char*> OrcApiSplitOptions(std::string& text);

}  // namespace orcane
