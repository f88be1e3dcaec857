// Reading NAL units one by one from a stream, for the developer's tools.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <streambuf>

#include "orcane/os/memory.h"

namespace orcane {

class OrcNalReader {
 public:
  // For units of up to `capacity` bytes.
  [[nodiscard]] OrcStatus OrcNalReaderCreate(size_t capacity);

  // These two read the next unit and return the bytes consumed, its prefix included; 0 at the end or on failure.

  // A length of 0 or above the capacity is not followed, and gives a unit of as many zeros as the reader holds.
  size_t OrcNalReadPrefixed4(std::streambuf& stream);

  // Whatever precedes the first start code counts as prefix. The stream must be able to seek, since the start code that
  // ends a unit is given back to it. A unit that reaches the capacity fails.
  size_t OrcNalReadStartCode(std::streambuf& stream);

  // Removes the unit's emulation-prevention bytes.
  void OrcNalReaderStep();

  // Header byte first, and followed by the bit reader's padding.
  std::span<const uint8_t> Unit() const { return buffer_.span().first(size_); }
  size_t PrefixSize() const { return prefixSize_; }

 private:
  OrcBuffer<uint8_t> buffer_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t prefixSize_ = 0;
};

}  // namespace orcane
