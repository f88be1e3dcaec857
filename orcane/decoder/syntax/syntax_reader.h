#pragma once

#include <cstdint>

#include "orcane/common/nal.h"
#include "orcane/decoder/bit_reader.h"

namespace orcane {

// Reads header syntax with a range for every element. A value outside its range reads as the lowest one allowed and
// spoils the status, so a parser may use what it reads at once and ask for the status at its end.
class OrcSyntaxReader {
 public:
  explicit OrcSyntaxReader(OrcBitReader& bits) : bits_(bits) {}

  bool Flag() { return bits_.ReadFlag(); }
  uint32_t U32(int n) { return bits_.ReadBits(n); }

  // u(n) for n up to 31.
  int U(int n, int max = INT32_MAX) { return InRange(bits_.ReadBits(n), 0, max); }

  int Ue(int max) { return InRange(bits_.ReadUe(), 0, max); }
  uint32_t Ue32() { return bits_.ReadUe(); }
  int Se(int min, int max) { return InRange(bits_.ReadSe(), min, max); }
  int32_t Se32() { return bits_.ReadSe(); }

  // The header byte of a NAL unit.
  uint8_t NalHeader() {
    const auto header = static_cast<uint8_t>(U(8));
    Require(!NalForbiddenBitOf(header));
    return header;
  }

  bool OrcBitsMoreRbspData() const { return bits_.OrcBitsMoreRbspData(); }

  bool Require(bool condition) {
    valid_ &= condition;
    return condition;
  }

  OrcStatus Status() const { return valid_ && !bits_.Overrun() ? OrcOk : OrcErrBadData; }

 private:
  int InRange(int64_t value, int min, int max) {
    return Require(value >= min && value <= max) ? static_cast<int>(value) : min;
  }

  OrcBitReader& bits_;
  bool valid_ = true;
};

}  // namespace orcane
