// Cutting a sample into NAL units without copying it.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orcane/common/nal.h"
#include "orcane/os/cpu.h"
#include "orcane/os/status.h"

namespace orcane {

inline constexpr int kMaxNalUnitsPerSample = 400;

// No macroblock needs more, so a longer sample is not video of that size.
inline constexpr size_t kMaxSampleBytesPerMb = 1024;

// The units of one sample, header byte first. They point into the sample, and may be empty.
struct OrcNalList {
  int count = 0;
  std::array<std::span<uint8_t>, kMaxNalUnitsPerSample> units;

  std::span<std::span<uint8_t>> Units() { return {units.data(), static_cast<size_t>(count)}; }
};

// Whether the bytes begin with 00 00 01, and with 00 00 00 01.
constexpr bool OrcNalIsStartCode3(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
}
constexpr bool OrcNalIsStartCode4(std::span<const uint8_t> bytes) {
  return !bytes.empty() && bytes[0] == 0 && OrcNalIsStartCode3(bytes.subspan(1));
}

// Fills the list, leaving the units escaped. `maxSampleBytes` limits only the formats with length prefixes.
// OrcErrBadData and an empty list for an empty sample, an unknown format, a unit that runs past the end, or too many.
[[nodiscard]] OrcStatus OrcNalSplit(OrcNalList& list, std::span<uint8_t> sample, OrcNalFormat format,
                                    size_t maxSampleBytes, OrcSimd simd);

// Removes the emulation-prevention bytes (H.264 7.4.1) of buffer[from, to) in place, counting zeros from `from` on, and
// returns the end of what remains. The bytes outside the range are left alone.
size_t OrcNalUnescapeRange(std::span<uint8_t> buffer, size_t from, size_t to, OrcSimd simd);

// The same for a whole unit. Returns what remains of it.
std::span<uint8_t> OrcNalUnescape(std::span<uint8_t> unit, OrcSimd simd);

}  // namespace orcane
