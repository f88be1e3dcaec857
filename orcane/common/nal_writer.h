// Framing of one NAL unit: its prefix, and emulation prevention (H.264 7.4.1).

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "orcane/common/nal.h"

namespace orcane {

// The room that the writers need for a payload of `size` bytes.
constexpr size_t OrcNalMaxEscapedSize(size_t size) { return 4 + size + size / 2; }

// Writes `payload` (header byte and RBSP) behind the length prefix of `format`, or behind a start code when the format
// has none. Returns the bytes written, or 0 when the escaped unit is too long for the prefix.
[[nodiscard]] size_t OrcNalWriteEscaped(uint8_t* destination, std::span<const uint8_t> payload, OrcNalFormat format);

inline size_t OrcNalWriteAnnexB(uint8_t* destination, std::span<const uint8_t> payload) {
  return OrcNalWriteEscaped(destination, payload, OrcNalFormat::kAnnexB);
}

// Writes only what precedes a unit of `unitSize` escaped bytes. Returns the size of that, or 0 as above.
[[nodiscard]] size_t OrcNalWritePrefix(uint8_t* destination, size_t unitSize, OrcNalFormat format);

}  // namespace orcane
