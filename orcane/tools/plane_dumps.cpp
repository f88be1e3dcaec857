/*
 * Writes planes of bytes to raw files, one plane per file, with a number, the size and the plane's
 * letter in the name. Each kind of dump has its own static series, whose atomic counter gives
 * concurrent dumps different numbers. A number is used up even if its file cannot be made.
 */
#include "orcane/tools/plane_dumps.h"

#include <atomic>
#include <cstdio>

#include "orcane/common/planes.h"
#include "orcane/os/new_file.h"

namespace orcane {
namespace {

// The files of one kind, which are numbered throughout the process.
struct Series {
  const char* stem;
  std::atomic<int> nextNumber = 0;
};

struct Plane {
  char letter;
  const uint8_t* values;
  int width;
  int height;
};

void Write(const char* folder, Series& series, const Plane& plane) {
  char path[FILENAME_MAX];
  const int length = std::snprintf(path, sizeof path, "%s/%s_Y_-%05d_%dx%d_25Hz_8b_P444.%c.raw", folder, series.stem,
                                   series.nextNumber++, plane.width, plane.height, plane.letter);
  // snprintf returns the length before truncation, so a path that was cut off is not opened.
  std::FILE* const file = length < FILENAME_MAX ? OrcCreateNewFile(path) : nullptr;
  if (!file) return;
  std::fwrite(plane.values, plane.width, plane.height, file);
  std::fclose(file);
}

}  // namespace

void OrcDumpYuvFrame(const OrcDumpPlanes& planes, const char* folder) {
  static Series series = {"in"};
  // A frame takes three numbers: without concurrent calls the first gets 0 to 2, the second 3 to
  // 5.
  for (size_t i = 0; i < planes.samples.size(); ++i) {
    Write(folder, series, {"YUV"[i], planes.samples[i], planes.width, planes.height});
  }
}

void OrcDumpSadFrame(const OrcDumpPlanes& planes, size_t mapIndex, const char* folder) {
  static Series series = {"dsad"};
  Write(folder, series, {'Y', planes.mbMaps[mapIndex], planes.width / kMbSize, planes.height / kMbSize});
}

}  // namespace orcane
