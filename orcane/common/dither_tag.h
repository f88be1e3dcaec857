// The library's two private SEI messages. Each is user_data_unregistered (H.264 D.1.6): a UUID and one value byte.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orcane/common/nal.h"
#include "orcane/os/status.h"

namespace orcane {

using OrcUuid = std::array<uint8_t, 16>;

inline constexpr OrcUuid kDitherNoiseUuid = {0x61, 0x5E, 0xCC, 0x3B, 0xC9, 0x1B, 0x4D, 0x67,
                                             0xBD, 0x64, 0x87, 0x69, 0x44, 0x99, 0xA0, 0x7A};
inline constexpr OrcUuid kDitherControlUuid = {0x03, 0x87, 0xF4, 0x4E, 0xCD, 0x0A, 0x4B, 0xDC,
                                               0xA1, 0x94, 0x3A, 0xC3, 0xD4, 0x9B, 0x17, 0x1F};

inline constexpr int kSeiUserDataUnregistered = 5;

// A tag as a NAL unit, with its start code or 4-byte length.
inline constexpr size_t kDitherTagSize = 25;

// Asks the decoder to add noise to the luma that it writes out.
struct OrcDitherNoiseTag {
  bool present = false;
  uint8_t value = 0;

  int Strength() const { return value & 0x0f; }
  int SecondParameter() const { return value >> 4; }
  bool IsActive() const { return present && Strength() > 0; }
};

struct OrcDitherControlTag {
  bool deblockOnOutput = false;  // flag A
  bool ditherOutput = false;     // flag B
};

// These three write kDitherTagSize bytes in the formats kAnnexB and kLength4. In any other they write nothing, which
// the first two report with 0 and the last with OrcErrFormat.
size_t OrcSeiWriteDitherTag(uint8_t* out, OrcNalFormat format, uint8_t value);
size_t OrcSeiWriteDitherTagByFlags(uint8_t* out, OrcNalFormat format, OrcDitherControlTag flags);
[[nodiscard]] OrcStatus OrcSeiBuildDitherTag(OrcDitherNoiseTag tag, uint8_t* out, OrcNalFormat format);

// The flags of a unit whose first message is a dither-control tag that asks for something.
std::optional<OrcDitherControlTag> OrcSeiFindDitherTag(std::span<const uint8_t> unit);

}  // namespace orcane
