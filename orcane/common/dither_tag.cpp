/*
 * Writes both private SEI tags and reads back the control one. The writers all end in WriteTag,
 * which lays out the unit in a local array and leaves framing to OrcNalWriteEscaped. The finder
 * expects a unit that begins at its NAL header byte, with no start code or length before it.
 */
#include "orcane/common/dither_tag.h"

#include <algorithm>

#include "orcane/common/nal_writer.h"

namespace orcane {
namespace {

enum ControlValue : uint8_t { kNeitherFlag = 0, kBothFlags = 1, kDeblockOnly = 2, kDitherOnly = 3 };

constexpr uint8_t kPayloadSize = sizeof(OrcUuid) + 1;
constexpr uint8_t kTrailingBits = 0x80;

// Neither UUID has two zero bytes in a row, so the unit needs no escaping.
size_t WriteTag(uint8_t* out, OrcNalFormat format, const OrcUuid& uuid, uint8_t value) {
  if (format != OrcNalFormat::kAnnexB && format != OrcNalFormat::kLength4) return 0;
  // Three header bytes, 17 of payload and the trailing byte make 21, and the 4-byte prefix brings
  // that to kDitherTagSize.
  std::array<uint8_t, kPayloadSize + 4> unit = {kNalSei, kSeiUserDataUnregistered, kPayloadSize};
  auto next = std::copy(uuid.begin(), uuid.end(), unit.begin() + 3);
  *next++ = value;
  *next = kTrailingBits;
  return OrcNalWriteEscaped(out, unit, format);
}

}  // namespace

size_t OrcSeiWriteDitherTag(uint8_t* out, OrcNalFormat format, uint8_t value) {
  return WriteTag(out, format, kDitherControlUuid, value);
}

size_t OrcSeiWriteDitherTagByFlags(uint8_t* out, OrcNalFormat format, OrcDitherControlTag flags) {
  if (flags.deblockOnOutput) return OrcSeiWriteDitherTag(out, format, flags.ditherOutput ? kBothFlags : kDeblockOnly);
  return OrcSeiWriteDitherTag(out, format, flags.ditherOutput ? kDitherOnly : kNeitherFlag);
}

OrcStatus OrcSeiBuildDitherTag(OrcDitherNoiseTag tag, uint8_t* out, OrcNalFormat format) {
  return WriteTag(out, format, kDitherNoiseUuid, tag.value) != 0 ? OrcOk : OrcErrFormat;
}

std::optional<OrcDitherControlTag> OrcSeiFindDitherTag(std::span<const uint8_t> unit) {
  if (unit.size() < 2 || unit[0] != kNalSei || unit[1] != kSeiUserDataUnregistered) return std::nullopt;
  const auto lastSizeByte = std::find_if(unit.begin() + 2, unit.end(), [](uint8_t byte) { return byte != 0xff; });
  // At least 18 bytes must remain, the size byte and the payload, so that the reads below stay
  // inside the unit. A run of 0xff up to the end leaves none.
  if (unit.end() - lastSizeByte <= kPayloadSize) return std::nullopt;
  if (!std::equal(kDitherControlUuid.begin(), kDitherControlUuid.end(), lastSizeByte + 1)) return std::nullopt;

  const uint8_t value = lastSizeByte[kPayloadSize];
  // Value 0 has neither flag set, so it counts as no tag.
  if (value < kBothFlags || value > kDitherOnly) return std::nullopt;
  return OrcDitherControlTag{.deblockOnOutput = value != kDitherOnly, .ditherOutput = value != kDeblockOnly};
}

}  // namespace orcane
