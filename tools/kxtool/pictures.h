// Files of uncompressed pictures: Y4M with 4:2:0 chroma, and bare planes.

#pragma once

#include "client.h"

namespace kxtool {

struct Y4mHeader {
  int32_t width = 0, height = 0;
  int32_t rateNumerator = 25, rateDenominator = 1;
  bool fullRange = false;

  uint32_t PixelFormat() const { return fullRange ? kWXPixelFormat_420f : kWXPixelFormat_420v; }
};

class Y4mReader {
 public:
  explicit Y4mReader(const std::string& path);

  const Y4mHeader& header() const { return header_; }
  size_t EstimateFrameCount() const;
  bool AtEnd() const { return position_ == file_.size(); }

  // Into a buffer of the header's size and format.
  void ReadFrame(WXPixelBufferRef buffer);

 private:
  std::string ReadLine();

  InputFile file_;
  uint64_t position_ = 0;
  Y4mHeader header_;
  Bytes frame_;
};

void WriteY4mHeader(OutputFile& file, const Y4mHeader& header);

// From a buffer with a luma and an interleaved chroma plane.
void WriteY4mFrame(OutputFile& file, WXPixelBufferRef buffer);

// The visible rows of each plane, without padding.
void WritePlanes(OutputFile& file, WXPixelBufferRef buffer);

}  // namespace kxtool
