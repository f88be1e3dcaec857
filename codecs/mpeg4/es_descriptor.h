// The body of an "esds" atom (ISO/IEC 14496-14 5.6): a version and flags, then an ES_Descriptor of ISO/IEC 14496-1.

#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kestrix::mpeg4 {

struct ESDescriptorRecord {
  uint16_t ES_ID;
  uint8_t flags;
  uint8_t objectTypeIndication;
  uint8_t streamType;  // With upStream and the reserved bit below it.
  uint32_t bufferSizeDB;
  uint32_t maxBitrate;
  uint32_t avgBitrate;
  std::span<const uint8_t> decoderSpecificInfo;  // Inside the atom.
  uint8_t predefined;                            // Of the SLConfigDescriptor.
};

// None when the atom is malformed. No descriptor is skipped: the SLConfigDescriptor must follow the DecoderSpecificInfo
// directly.
std::optional<ESDescriptorRecord> MPEG4VideoDecoder_ReadESDescriptor(std::span<const uint8_t> atom);

}  // namespace kestrix::mpeg4
