// The bit reader under the header parsers.

#pragma once

#include <cstdint>
#include <span>

namespace kestrix::dxva {

// Reads never fail and never leave the buffer: past its end they give zero bits.
class RBSP_new {
 public:
  // What readUE gives for a code with 32 or more leading zeros; readSE gives INT32_MIN. No legal code has these values.
  static constexpr uint32_t kInvalidCode = UINT32_MAX;

  // With `escaped`, emulation-prevention bytes (H.264 7.4.1) are removed on the way in, and are not counted.
  void setBuffer(std::span<const uint8_t> bytes, bool escaped);

  // For a count of 1 to 32.
  uint32_t peekBits(int count) const { return static_cast<uint32_t>(cache_ >> (64 - count)); }
  uint32_t readBits(int count);
  void skipBits(int count);

  bool readFlag() { return readBits(1) != 0; }
  uint32_t readUE();
  int32_t readSE();

  // These store the value and tell whether it is in range.
  bool readUE(uint32_t& value, uint64_t max) { return (value = readUE()) <= max; }
  bool readSE(int32_t& value, int32_t min, int32_t max) { return (value = readSE()) >= min && value <= max; }

  // more_rbsp_data() (H.264 7.2), for a payload whose last byte holds the trailing bits.
  bool moreRbspData() const;

  uint32_t getBitsRead() const { return bitsRead_; }

 private:
  void refill();

  std::span<const uint8_t> unloaded_;
  uint64_t cache_ = 0;  // the next bits at the top, zeros below them
  int cachedBits_ = 0;  // more than 56 while bytes are left to load
  int zeroRun_ = 0;     // zero bytes before the next one, up to 2
  bool escaped_ = false;
  uint32_t bitsRead_ = 0;
};

}  // namespace kestrix::dxva
