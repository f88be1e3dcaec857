#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orcane/common/arithmetic.h"
#include "orcane/os/status.h"

namespace orcane {

// How many readable bytes, of any value, must follow a unit.
inline constexpr size_t kBitReaderPadding = 32;

// A big-endian cursor over an unescaped NAL unit. The position never goes more than a byte beyond the unit, so reads
// need no checks: on damaged data they give arbitrary values, and the caller asks Overrun() when it suits.
// Small and trivially copyable, so that a hot loop can keep a copy in registers.
class OrcBitReader {
 public:
  // OrcErrBadData for a unit without a stop bit.
  [[nodiscard]] OrcStatus OrcBitsReaderInit(std::span<const uint8_t> unit) {
    constexpr size_t kMaxBytes = (UINT32_MAX >> 3) - kBitReaderPadding;
    size_t size = unit.size();
    while (size > 0 && unit[size - 1] == 0) --size;
    if (size == 0 || unit.size() > kMaxBytes) return OrcErrBadData;
    data_ = unit.data();
    position_ = 0;
    stopBit_ = static_cast<uint32_t>(8 * size - 1 - std::countr_zero(unit[size - 1]));
    limit_ = static_cast<uint32_t>(8 * (unit.size() + 1));
    return OrcOk;
  }

  // The next 57 bits or more, the first of them in the top bit.
  uint64_t Peek64() const {
    return __builtin_bswap64(LoadUnaligned<uint64_t>(data_ + (position_ >> 3))) << (position_ & 7);
  }
  uint32_t Peek32() const { return static_cast<uint32_t>(Peek64() >> 32); }

  void Skip(uint32_t bits) { position_ = std::min(position_ + bits, limit_); }

  // u(n) for n in 1..32.
  uint32_t ReadBits(int n) {
    const uint32_t value = Peek32() >> (32 - n);
    Skip(n);
    return value;
  }

  bool ReadFlag() { return ReadBits(1) != 0; }

  // ue(v). A code with 32 leading zeros or more gives UINT32_MAX, which no element allows, and overruns the reader.
  uint32_t ReadUe() {
    const uint32_t window = Peek32();
    if (window < (1u << 16)) [[unlikely]]
      return ReadLongUe(window);
    const int length = 2 * std::countl_zero(window) + 1;
    Skip(length);
    return (window >> (32 - length)) - 1;
  }

  // se(v).
  int32_t ReadSe() {
    const uint32_t code = ReadUe();
    const uint32_t magnitude = (code >> 1) + (code & 1);
    return static_cast<int32_t>(code & 1 ? magnitude : 0 - magnitude);
  }

  // more_rbsp_data() (H.264 7.2).
  bool OrcBitsMoreRbspData() const { return position_ < stopBit_; }

  // Whether reading has gone beyond the last byte of the unit.
  bool Overrun() const { return position_ > limit_ - 8; }

  bool IsByteAligned() const { return (position_ & 7) == 0; }
  void AlignToByte() { Skip(-position_ & 7); }

  // In bits from the start of the unit.
  uint32_t Position() const { return position_; }
  void Seek(uint32_t position) { position_ = std::min(position, limit_); }

  std::span<const uint8_t> Unit() const { return {data_, limit_ / 8 - 1}; }

  // From the byte that holds the next bit to the end of the unit.
  std::span<const uint8_t> RemainingBytes() const {
    return Unit().subspan(std::min<size_t>(position_ >> 3, Unit().size()));
  }

 private:
  uint32_t ReadLongUe(uint32_t window) {
    if (window == 0) {
      position_ = limit_;
      return UINT32_MAX;
    }
    const int zeros = std::countl_zero(window);
    Skip(zeros);
    return ReadBits(zeros + 1) - 1;
  }

  const uint8_t* data_ = nullptr;
  uint32_t position_ = 0;
  uint32_t stopBit_ = 0;
  uint32_t limit_ = 8;  // one byte beyond the unit
};

}  // namespace orcane
