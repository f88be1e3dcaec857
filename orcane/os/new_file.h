// Files for debugging dumps, whose names anyone can guess.

#pragma once

#include <cstdio>

namespace orcane {

// Creates a binary file for writing. Null when it cannot, or when the name is taken, also by a link.
std::FILE* OrcCreateNewFile(const char* path);

}  // namespace orcane
