// The two ways of reading a sample: by bytes in marker segments, by bits in entropy-coded data.
// Both give zeros beyond their data and remember that they did, so callers check once per segment or row.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace kestrix::jpeg {

inline constexpr uint8_t kMarkerPrefix = 0xFF;

class ByteSource {
 public:
  explicit ByteSource(std::span<const uint8_t> bytes) : rest_(bytes) {}

  std::span<const uint8_t> rest() const { return rest_; }
  bool RanOut() const { return ranOut_; }

  void JPEGCore_SkipBytes(size_t count) {
    ranOut_ |= count > rest_.size();
    rest_ = rest_.subspan(std::min(count, rest_.size()));
  }

  uint8_t Byte() {
    const uint8_t byte = rest_.empty() ? 0 : rest_.front();
    JPEGCore_SkipBytes(1);
    return byte;
  }

  // The next `count` bytes as one big-endian number.
  int JPEGCore_ReadBigEndian(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | Byte();
    return value;
  }

  // The byte after the next run of 0xFF bytes.
  std::optional<uint8_t> NextMarker() {
    JPEGCore_SkipBytes(std::find(rest_.begin(), rest_.end(), kMarkerPrefix) - rest_.begin());
    uint8_t code = Byte();
    while (code == kMarkerPrefix) code = Byte();
    return ranOut_ ? std::nullopt : std::optional(code);
  }

 private:
  std::span<const uint8_t> rest_;
  bool ranOut_ = false;
};

// Drops stuffed zeros and never moves past a marker (T.81 F.2.2.5).
class JPEGBitSource {
 public:
  // What Refill guarantees: the longest code and the longest value after it.
  static constexpr int kRefilledBits = 32;

  explicit JPEGBitSource(std::span<const uint8_t> bytes) : position_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  void Refill() {
    if (count_ >= kRefilledBits) return;
    uint32_t word = UINT32_MAX;
    if (end_ - position_ >= 4) std::memcpy(&word, position_, sizeof word);
    if (const bool hasPrefix = (~word - 0x01010101) & word & 0x80808080; hasPrefix) return RefillByBytes();
    buffer_ |= uint64_t{__builtin_bswap32(word)} << (32 - count_);
    position_ += 4;
    count_ += 32;
  }

  // 1 to 32 bits.
  uint32_t Peek(int count) const { return static_cast<uint32_t>(buffer_ >> (64 - count)); }

  void Skip(int count) {
    buffer_ <<= count;
    count_ -= count;
  }

  // 0 to 16 bits that have been refilled.
  int Take(int count) {
    const auto bits = static_cast<int>(Peek(16) >> (16 - count));
    Skip(count);
    return bits;
  }

  int JPEGCore_GetBits(int count) {
    Refill();
    return Take(count);
  }

  bool RanOut() const { return count_ < inventedBits_; }

  // Bits that have been fetched but not used count as read.
  std::span<const uint8_t> rest() const { return {position_, end_}; }

  // Goes on behind the next marker, whichever it is. False when the interval before it was cut short.
  bool Restart() {
    ByteSource bytes(rest());
    while (bytes.NextMarker() == 0) {
    }
    if (RanOut() || bytes.RanOut()) return false;
    *this = JPEGBitSource(bytes.rest());
    return true;
  }

 private:
  void RefillByBytes() {
    for (; count_ < kRefilledBits; count_ += 8) {
      const bool plain = position_ < end_ && position_[0] != kMarkerPrefix;
      const bool stuffed = !plain && end_ - position_ >= 2 && position_[1] == 0;
      if (plain || stuffed) {
        buffer_ |= uint64_t{*position_} << (56 - count_);
        position_ += stuffed ? 2 : 1;
      } else {
        inventedBits_ = std::min(inventedBits_ + 8, 2 * 64);
      }
    }
  }

  const uint8_t* position_;
  const uint8_t* end_;
  uint64_t buffer_ = 0;  // the next bit is the highest
  int count_ = 0;
  int inventedBits_ = 0;  // the zeros at the end of the buffer that the data does not hold
};

// Counts the MCUs of a scan down to each restart marker.
class RestartCounter {
 public:
  explicit RestartCounter(int interval) : interval_(interval), left_(interval) {}

  // Called before each MCU.
  bool MarkerIsDue() {
    if (interval_ == 0 || --left_ >= 0) return false;
    left_ = interval_ - 1;
    return true;
  }

 private:
  int interval_;
  int left_;
};

}  // namespace kestrix::jpeg
