/*
 * Feeds the header parsers from a 64-bit cache. Loading and skipping both end in refill, which
 * keeps more than 56 bits ready while bytes remain, enough for a read of 32.
 */
#include "codecs/dxva/rbsp.h"

#include <algorithm>
#include <bit>

namespace kestrix::dxva {

void RBSP_new::setBuffer(std::span<const uint8_t> bytes, bool escaped) {
  *this = {};
  unloaded_ = bytes;
  escaped_ = escaped;
  refill();
}

void RBSP_new::refill() {
  constexpr uint8_t kEmulationPreventionByte = 3;
  for (; cachedBits_ <= 56 && !unloaded_.empty(); unloaded_ = unloaded_.subspan(1)) {
    const uint8_t byte = unloaded_.front();
    const bool removed = escaped_ && zeroRun_ == 2 && byte == kEmulationPreventionByte;
    // Stopping at 2 lets a 3 after a longer run of zeros be removed too.
    zeroRun_ = byte == 0 ? std::min(zeroRun_ + 1, 2) : 0;
    if (removed) continue;
    cache_ |= uint64_t{byte} << (56 - cachedBits_);
    cachedBits_ += 8;
  }
}

void RBSP_new::skipBits(int count) {
  bitsRead_ += count;
  cache_ <<= count;
  cachedBits_ = std::max(cachedBits_ - count, 0);
  refill();
}

uint32_t RBSP_new::readBits(int count) {
  const uint32_t value = peekBits(count);
  skipBits(count);
  return value;
}

uint32_t RBSP_new::readUE() {
  // For 00101 two zeros are skipped, the next three bits give 5, and the result is 4.
  const int zeros = std::countl_zero(peekBits(32));
  skipBits(zeros);
  return zeros == 32 ? kInvalidCode : readBits(zeros + 1) - 1;
}

int32_t RBSP_new::readSE() {
  const uint32_t code = readUE();
  // Codes 1, 2, 3 and 4 become 1, -1, 2 and -2.
  return static_cast<int32_t>(code & 1 ? code / 2 + 1 : -(code / 2));
}

bool RBSP_new::moreRbspData() const {
  constexpr uint64_t kTrailingBits = uint64_t{1} << 63;
  // With at most 8 bits left, only the last byte remains; a lone 1 followed by zeros is its
  // trailing part.
  return cachedBits_ > 8 || (cachedBits_ > 0 && cache_ != kTrailingBits);
}

}  // namespace kestrix::dxva
