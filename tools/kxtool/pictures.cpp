/*
 * Moves uncompressed frames between files and pixel buffers. A Y4M frame holds whole Y, Cb and Cr
 * planes one after the other, while the buffers used for it hold luma and a plane of interleaved
 * chroma pairs, so reading interleaves and writing separates. Y4mReader parses the stream header
 * when constructed and then takes frames in file order, with position_ marking the next unread
 * byte. Buffer rows are reached through Plane, which holds the lock and steps by the buffer's own
 * row length.
 */
#include "pictures.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kxtool {
namespace {

constexpr std::string_view kFrameMarker = "FRAME";
constexpr int32_t kLargestSide = 16384;

// One plane of a pixel buffer, locked while the object lives.
class Plane {
 public:
  // The address and row length are asked for only after locking. Code that writes to the rows must
  // pass 0 in place of the read-only default; the same flags go to the unlock.
  Plane(WXPixelBufferRef buffer, int32_t index, uint32_t lockFlags = kWXPixelBufferLock_ReadOnly)
      : width(WXPixelBufferGetWidthOfPlane(buffer, index)),
        height(WXPixelBufferGetHeightOfPlane(buffer, index)),
        buffer_(buffer),
        lockFlags_(lockFlags) {
    WXPixelBufferLockBaseAddress(buffer, lockFlags);
    base_ = static_cast<uint8_t*>(WXPixelBufferGetBaseAddressOfPlane(buffer, index));
    bytesPerRow_ = WXPixelBufferGetBytesPerRowOfPlane(buffer, index);
  }
  // Deleting the move also rules out copies, so each lock is released once.
  Plane(Plane&&) = delete;
  ~Plane() { WXPixelBufferUnlockBaseAddress(buffer_, lockFlags_); }

  uint8_t* Row(size_t y) const { return base_ + y * bytesPerRow_; }

  const size_t width, height;

 private:
  WXPixelBufferRef buffer_;
  uint32_t lockFlags_;
  uint8_t* base_;
  size_t bytesPerRow_;
};

// `value` doubles as the fallback: it stays as passed when the key is absent.
size_t IntegerOr(BQTypeRef dictionary, BQStringRef key, int32_t value) {
  const BQTypeRef number = BQDictionaryGetValue(static_cast<BQDictionaryRef>(dictionary), key);
  if (number) BQNumberGetValue(static_cast<BQNumberRef>(number), kBQNumberInt32, &value);
  return value;
}

// The bytes that `width` samples of a plane take, by the description of its format.
size_t RowLength(uint32_t format, int32_t plane, size_t width) {
  const auto description = Own(WXPixelFormatDescriptionCreateWithPixelFormatType(nullptr, format));
  const auto planes = static_cast<BQArrayRef>(BQDictionaryGetValue(description.get(), kWXPixelFormatPlanes));
  // A format with several planes describes each in an array; otherwise the description itself
  // holds the block entries.
  const BQTypeRef blocks = planes ? BQArrayGetValueAtIndex(planes, plane) : description.get();
  const size_t blockWidth = IntegerOr(blocks, kWXPixelFormatBlockWidth, 1);
  // Partial blocks count as whole ones: 5 samples in blocks of 2 samples and 32 bits make 3
  // blocks, or 12 bytes.
  return (width + blockWidth - 1) / blockWidth * IntegerOr(blocks, kWXPixelFormatBitsPerBlock, 8) / 8;
}

void WritePlane(OutputFile& file, WXPixelBufferRef buffer, int32_t index) {
  const Plane plane(buffer, index);
  const size_t length = RowLength(WXPixelBufferGetPixelFormatType(buffer), index, plane.width);
  Bytes packed(length * plane.height);
  for (size_t y = 0; y < plane.height; ++y) std::copy_n(plane.Row(y), length, &packed[y * length]);
  file.Write(packed);
}

}  // namespace

Y4mReader::Y4mReader(const std::string& path) : file_(path) {
  std::istringstream line(ReadLine());
  std::string word;
  if (!(line >> word) || word != "YUV4MPEG2") throw Failure(path, "is not a Y4M file");
  while (line >> word) {
    // A header without a C word is accepted and read as 4:2:0.
    if (word[0] == 'C' && word != "C420" && word != "C420jpeg" && word != "C420mpeg2" && word != "C420paldv")
      throw Failure(path, "is not 8-bit 4:2:0");
    // sscanf leaves a field alone when the letter differs, so each word can be tried against all
    // three patterns. Nine digits fit an int32_t.
    std::sscanf(word.c_str(), "W%9d", &header_.width);
    std::sscanf(word.c_str(), "H%9d", &header_.height);
    std::sscanf(word.c_str(), "F%9d:%9d", &header_.rateNumerator, &header_.rateDenominator);
    if (word == "XCOLORRANGE=FULL") header_.fullRange = true;
  }
  // Width and height start at 0, so a header that lacks either is refused here. The limit on the
  // sides also keeps the frame length in 32 bits: 16384 x 16384 takes 402653184 bytes.
  if (std::min({header_.width, header_.height, header_.rateNumerator, header_.rateDenominator}) <= 0 ||
      std::max(header_.width, header_.height) > kLargestSide)
    throw Failure(path, "has no usable size or frame rate");
  // Chroma sides round up: a 5x3 picture needs 15 + 2 * 3 * 2 = 27 bytes.
  frame_.resize(header_.width * header_.height + 2 * ((header_.width + 1) / 2) * ((header_.height + 1) / 2));
}

size_t Y4mReader::EstimateFrameCount() const {
  // An estimate, because it counts the stream header as frame data and takes each frame header to
  // be the bare marker and a newline.
  return static_cast<size_t>(file_.size() / (kFrameMarker.size() + 1 + frame_.size()));
}

std::string Y4mReader::ReadLine() {
  constexpr uint64_t kLongestLine = 512;
  const Bytes bytes = file_.Read(position_, std::min(kLongestLine, file_.size() - position_));
  const std::string line(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\n'));
  // Equal sizes mean that no newline was found: the line is too long, is cut off, or the file has
  // ended.
  if (line.size() == bytes.size()) throw Failure(file_.path(), "is not a Y4M file");
  position_ += line.size() + 1;
  return line;
}

void Y4mReader::ReadFrame(WXPixelBufferRef buffer) {
  // Only the start is compared, since parameters may follow the marker.
  if (!ReadLine().starts_with(kFrameMarker)) throw Failure(file_.path(), "has a damaged frame header");
  file_.Read(position_, frame_);
  position_ += frame_.size();

  const Plane luma(buffer, 0, 0), chroma(buffer, 1, 0);
  const uint8_t* samples = frame_.data();
  for (size_t y = 0; y < luma.height; ++y, samples += luma.width) std::copy_n(samples, luma.width, luma.Row(y));
  // `samples` now stands at the first Cb row. The matching Cr row lies one whole chroma plane
  // further on, and stays at that distance as `samples` advances.
  const size_t width = chroma.width, crOffset = width * chroma.height;
  for (size_t y = 0; y < chroma.height; ++y, samples += width) {
    uint8_t* const pairs = chroma.Row(y);
    for (size_t x = 0; x < width; ++x) {
      pairs[2 * x] = samples[x];
      pairs[2 * x + 1] = samples[crOffset + x];
    }
  }
}

void WriteY4mHeader(OutputFile& file, const Y4mHeader& header) {
  std::ostringstream line;
  line << "YUV4MPEG2 W" << header.width << " H" << header.height << " F" << header.rateNumerator << ':'
       << header.rateDenominator << " C420mpeg2 XCOLORRANGE=" << (header.fullRange ? "FULL" : "LIMITED") << '\n';
  file.Write(line.str());
}

void WriteY4mFrame(OutputFile& file, WXPixelBufferRef buffer) {
  file.Write(std::string(kFrameMarker) + '\n');
  WritePlane(file, buffer, 0);

  const Plane chroma(buffer, 1);
  const size_t width = chroma.width, crOffset = width * chroma.height;
  // Both chroma planes are gathered here, Cb first, so that a single write puts them in file
  // order.
  Bytes planar(2 * crOffset);
  for (size_t y = 0; y < chroma.height; ++y) {
    const uint8_t* const pairs = chroma.Row(y);
    uint8_t* const cb = &planar[y * width];
    for (size_t x = 0; x < width; ++x) {
      cb[x] = pairs[2 * x];
      cb[crOffset + x] = pairs[2 * x + 1];
    }
  }
  file.Write(planar);
}

void WritePlanes(OutputFile& file, WXPixelBufferRef buffer) {
  for (int32_t index = 0; index < WXPixelBufferGetPlaneCount(buffer); ++index) WritePlane(file, buffer, index);
}

}  // namespace kxtool
