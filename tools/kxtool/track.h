// A compressed video track, and the files that hold one.

#pragma once

#include <map>
#include <string_view>

#include "file.h"

namespace kxtool {

constexpr uint32_t FourCc(std::string_view name) {
  uint32_t code = 0;
  for (const char letter : name) code = code << 8 | static_cast<uint8_t>(letter);
  return code;
}

// Times count ticks of the track's timescale.
struct Sample {
  uint64_t offset = 0;
  uint32_t size = 0;
  int64_t decodeTime = 0;
  int64_t presentationTime = 0;
  uint32_t duration = 0;
  bool sync = true;
};

struct Track {
  uint32_t codec = 0;
  int width = 0;
  int height = 0;
  int depth = 24;
  int32_t timescale = 1;
  std::map<std::string, Bytes> atoms;  // the boxes in the sample entry, such as "avcC", without their headers
  std::vector<Sample> samples;         // in decoding order
};

// The first video track of an unfragmented MP4 file (ISO/IEC 14496-12). Edit lists are ignored.
Track ReadMp4Track(InputFile& file);

// A JPEG file as a track of one sample.
Track ReadJpegTrack(InputFile& file);

// Writes the samples as they come and the track's tables last.
class Mp4Writer {
 public:
  explicit Mp4Writer(const std::string& path);

  // Returns the offset of the sample in the file.
  uint64_t AppendSample(std::span<const uint8_t> data);
  void Finish(const Track& track);

 private:
  OutputFile file_;
  uint64_t mediaStart_ = 0;
  uint64_t position_ = 0;
};

}  // namespace kxtool
