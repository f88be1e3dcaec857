/*
 * Cuts a stream into NAL units, by 4-byte lengths or by start codes, in one buffer that the next
 * read overwrites. Both readers shift bytes through a four-byte window, which gives the big-endian
 * length or reveals a start code. A failed read leaves the size at 0, so an empty unit tells the
 * caller to stop.
 */
#include "orcane/tools/nal_reader.h"

#include <algorithm>
#include <ios>

#include "orcane/common/nal_list.h"
#include "orcane/decoder/bit_reader.h"

namespace orcane {
namespace {

constexpr size_t kLongPrefixSize = 4;

// The last four bytes read.
class ByteWindow {
 public:
  bool Shift(std::streambuf& stream) {
    const int byte = stream.sbumpc();
    if (byte == std::streambuf::traits_type::eof()) return false;
    word_ = word_ << 8 | byte;
    return true;
  }

  uint32_t Word() const { return word_; }

  // 3 or 4 when a start code has just been read, else 0.
  size_t StartCodeSize() const { return word_ == 1 ? 4 : (word_ & 0xffffff) == 1 ? 3 : 0; }

 private:
  // All ones, so that no start code is seen in bytes that were not read.
  uint32_t word_ = UINT32_MAX;
};

}  // namespace

OrcStatus OrcNalReader::OrcNalReaderCreate(size_t capacity) {
  capacity_ = capacity;
  return buffer_.AllocateCleared(capacity + kBitReaderPadding);
}

size_t OrcNalReader::OrcNalReadPrefixed4(std::streambuf& stream) {
  size_ = 0;
  ByteWindow window;
  for (prefixSize_ = 0; prefixSize_ < kLongPrefixSize; ++prefixSize_) {
    if (!window.Shift(stream)) return 0;
  }
  const size_t length = window.Word();
  if (length == 0 || length > capacity_) {
    size_ = capacity_;
    std::fill_n(buffer_.begin(), size_, 0);
  } else {
    const auto wanted = static_cast<std::streamsize>(length);
    if (stream.sgetn(reinterpret_cast<char*>(buffer_.data()), wanted) != wanted) return 0;
    size_ = length;
  }
  return prefixSize_ + length;
}

size_t OrcNalReader::OrcNalReadStartCode(std::streambuf& stream) {
  size_ = prefixSize_ = 0;
  ByteWindow window;
  // Three bytes are enough only at the very beginning of the read: after 00 00 01 both sides are
  // 3, but from the fourth byte on a match needs 00 00 00 01.
  do {
    if (!window.Shift(stream)) return 0;
    ++prefixSize_;
  } while (window.StartCodeSize() != std::min(prefixSize_, kLongPrefixSize));

  size_t size = 0;
  for (window = {}; window.StartCodeSize() == 0 && window.Shift(stream);) {
    buffer_[size++] = static_cast<uint8_t>(window.Word());
    if (size >= capacity_) return 0;
  }
  const auto excess = static_cast<std::streamoff>(window.StartCodeSize());
  if (excess != 0 && stream.pubseekoff(-excess, std::ios::cur, std::ios::in) == std::streampos(-1)) return 0;
  // For 65 AA 00 00 01 the count is 5 and the start code 3, which leaves a unit of 2 bytes.
  size_ = size - window.StartCodeSize();
  return prefixSize_ + size_;
}

void OrcNalReader::OrcNalReaderStep() {
  if (size_ > 1) size_ = OrcNalUnescapeRange(buffer_.span(), 1, size_, OrcSimdLevel());
}

}  // namespace orcane
