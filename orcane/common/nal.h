// NAL unit types and the ways in which a sample frames its units.

#pragma once

#include <cstdint>
#include <span>

namespace orcane {

// nal_unit_type (H.264 Table 7-1).
enum OrcNalType : uint8_t {
  kNalUnspecified = 0,
  kNalSlice = 1,
  kNalIdrSlice = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalAccessUnitDelimiter = 9,
  kNalEndOfSequence = 10,
  kNalEndOfStream = 11,
  kNalFiller = 12,
  kNalSpsExtension = 13,
  kNalAuxiliarySlice = 19,
};

constexpr OrcNalType NalTypeOf(uint8_t headerByte) { return static_cast<OrcNalType>(headerByte & 0x1f); }
constexpr OrcNalType NalTypeOf(std::span<const uint8_t> unit) {
  return unit.empty() ? kNalUnspecified : NalTypeOf(unit.front());
}
constexpr int NalRefIdcOf(uint8_t headerByte) { return (headerByte >> 5) & 3; }
constexpr bool NalForbiddenBitOf(uint8_t headerByte) { return (headerByte & 0x80) != 0; }

// The numbers are those of the encoder's option strings.
enum class OrcNalFormat : int {
  kAnnexB = 0,        // start codes
  kRaw = 1,           // one bare unit without emulation prevention; only the encoder's parameter sets and SEI
  kTaggedChunks = 2,  // a 4-byte size that counts its own header, the tag "mbzw", the unit
  kLength1 = 3,       // big-endian length prefixes of 1, 2 and 4 bytes
  kLength2 = 4,
  kLength4 = 5,
};

// The size of a format's length prefix; 0 for the formats without one.
constexpr int NalLengthSize(OrcNalFormat format) {
  switch (format) {
    case OrcNalFormat::kLength1:
      return 1;
    case OrcNalFormat::kLength2:
      return 2;
    case OrcNalFormat::kLength4:
      return 4;
    default:
      return 0;
  }
}

}  // namespace orcane
