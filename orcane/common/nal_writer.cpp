/*
 * Turns a payload into a framed NAL unit. The payload is escaped first, into the place behind the
 * room kept for the prefix, since a length prefix has to hold the escaped size; the prefix then
 * goes in front.
 */
#include "orcane/common/nal_writer.h"

#include <algorithm>
#include <array>

namespace orcane {
namespace {

constexpr std::array<uint8_t, 4> kStartCode = {0, 0, 0, 1};

size_t Escape(uint8_t* destination, std::span<const uint8_t> payload) {
  if (payload.empty()) return 0;
  uint8_t* out = destination;
  *out++ = payload.front();
  int zeros = 0;
  for (const uint8_t byte : payload.subspan(1)) {
    // Payload bytes 0 0 1 become 0 0 3 1. The count restarts after the inserted 3, so 0 0 0 0
    // becomes 0 0 3 0 0.
    if (zeros == 2 && byte <= 3) {
      *out++ = 3;
      zeros = 0;
    }
    *out++ = byte;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return static_cast<size_t>(out - destination);
}

size_t PrefixSize(OrcNalFormat format) {
  const size_t lengthSize = NalLengthSize(format);
  return lengthSize != 0 ? lengthSize : kStartCode.size();
}

}  // namespace

size_t OrcNalWritePrefix(uint8_t* destination, size_t unitSize, OrcNalFormat format) {
  const int lengthSize = NalLengthSize(format);
  if (lengthSize == 0) {
    std::copy(kStartCode.begin(), kStartCode.end(), destination);
    return kStartCode.size();
  }
  // Widened to 64 bits so that a shift by 32 stays defined for a 4-byte length. With 2 bytes,
  // 65535 fits and 65536 is refused.
  if (uint64_t{unitSize} >> (8 * lengthSize) != 0) return 0;
  // Most significant byte first.
  for (int i = 0; i < lengthSize; ++i) destination[i] = static_cast<uint8_t>(unitSize >> (8 * (lengthSize - 1 - i)));
  return lengthSize;
}

size_t OrcNalWriteEscaped(uint8_t* destination, std::span<const uint8_t> payload, OrcNalFormat format) {
  const size_t unitSize = Escape(destination + PrefixSize(format), payload);
  const size_t prefixSize = OrcNalWritePrefix(destination, unitSize, format);
  return prefixSize != 0 ? prefixSize + unitSize : 0;
}

}  // namespace orcane
