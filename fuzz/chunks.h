// Fuzz inputs that consist of several parts.

#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace kestrix::fuzz {

// Takes a chunk and the 16-bit length before it off the front. The last chunk may be shorter than it claims.
inline std::span<const uint8_t> TakeChunk(std::span<const uint8_t>& input) {
  if (input.size() < 2) return input = {};
  const std::span<const uint8_t> chunk = input.subspan(2, std::min<size_t>(input[0] << 8 | input[1], input.size() - 2));
  input = input.subspan(2 + chunk.size());
  return chunk;
}

}  // namespace kestrix::fuzz
