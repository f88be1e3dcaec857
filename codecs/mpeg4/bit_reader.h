// Reads a sample bit by bit, most significant first. Past the end it delivers zeros, which are no valid macroblock.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/mpeg4/status.h"

namespace kestrix::mpeg4 {

// A position in bytes that it does not own; a hot loop works on a copy, which stays in registers.
class MPEG4BitReader {
 public:
  // Starts on a padded copy of the bytes, kept in `storage`.
  Status MPEG4Core_AttachBitReader(std::span<const uint8_t> bytes, std::vector<uint8_t>& storage);

  // The next 32 bits.
  uint32_t Window() const {
    uint64_t bytes;
    std::memcpy(&bytes, data_ + std::min(bitPosition_ / 8, length_), sizeof bytes);
    return static_cast<uint32_t>(__builtin_bswap64(bytes) << (bitPosition_ % 8) >> 32);
  }

  // The count is 0..32.
  uint32_t PeekBits(int count) const { return static_cast<uint32_t>(uint64_t{Window()} >> (32 - count)); }
  void SkipBits(int count) { bitPosition_ += count; }
  uint32_t MPEG4Core_GetBits(int count) {
    const uint32_t bits = PeekBits(count);
    SkipBits(count);
    return bits;
  }
  bool MPEG4Core_GetBit() { return MPEG4Core_GetBits(1); }

  // Marker bits are never checked.
  void SkipMarker() { SkipBits(1); }

  // Stuffing is a zero and then ones up to the next byte boundary: 1..8 bits.
  int StuffingLength() const { return 8 - static_cast<int>(bitPosition_ % 8); }
  void SkipStuffing() { SkipBits(StuffingLength()); }

  // Moves to the next byte-aligned prefix 00 00 01.
  Status MPEG4Core_NextStartCode();

  // Counted up to the end of the last 32-bit word; negative past it.
  ptrdiff_t BitsLeft() const { return static_cast<ptrdiff_t>((length_ + 3) / 4 * 32 - bitPosition_); }

  // Whether bits were consumed that the data does not have.
  bool Overran() const { return bitPosition_ > length_ * 8; }

 private:
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  size_t bitPosition_ = 0;
};

}  // namespace kestrix::mpeg4
