#include "orcane/os/new_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace orcane {

std::FILE* OrcCreateNewFile(const char* path) {
#ifdef _WIN32
  // The system's C library ignores the "x" of a mode.
  const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* const file = _fdopen(descriptor, "wb");
  if (!file) _close(descriptor);
  return file;
#else
  return std::fopen(path, "wbx");
#endif
}

}  // namespace orcane
