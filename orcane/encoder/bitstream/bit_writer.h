// The writer of every RBSP, its twin that only counts, and the Exp-Golomb codes (H.264 9.1) for both.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "orcane/common/arithmetic.h"

namespace orcane {

// Bytes behind its output that a writer may overwrite.
inline constexpr size_t kOrcBitWriterMargin = 8;

// Appends bits, most significant first, to a buffer that the caller owns and sizes: nothing here checks for room.
// It never reads the buffer, so assigning an earlier copy back undoes everything written since.
struct OrcBitWriter {
  uint8_t* start = nullptr;
  uint8_t* current = nullptr;  // The byte that receives the next bit.
  uint64_t accumulator = 0;    // The bits of that byte so far, left-aligned.
  uint32_t pendingCount = 0;   // How many they are, 0..7.

  uint32_t BitPosition() const { return 8 * static_cast<uint32_t>(BytesWritten()) + pendingCount; }
  size_t BytesWritten() const { return static_cast<size_t>(current - start); }

  // Goes on in `buffer`, which holds a copy of the bytes written.
  void MoveTo(uint8_t* buffer) {
    current = buffer + BytesWritten();
    start = buffer;
  }
};

// Stands in for a writer where only the length matters.
struct OrcBitCounter {
  uint32_t bits = 0;

  uint32_t BitPosition() const { return bits; }
};

inline void OrcBitsWriterInit(uint8_t* buffer, OrcBitWriter& writer) { writer = {buffer, buffer}; }

// Appends `value`, which must lie below 2^count, as 1..56 bits.
inline void OrcBitsPut(OrcBitWriter& writer, uint64_t value, uint32_t count) {
  const uint32_t total = writer.pendingCount + count;
  const uint64_t bits = writer.accumulator | value << (64 - total);
  uint8_t* const current = writer.current;
  writer.current = current + total / 8;
  writer.accumulator = bits << (total & ~7u);
  writer.pendingCount = total % 8;
  StoreUnaligned(current, __builtin_bswap64(bits));
}

inline void OrcBitsPut(OrcBitCounter& counter, uint64_t /*value*/, uint32_t count) { counter.bits += count; }

template <class Sink>
void OrcBitsWriteFlag(Sink& sink, bool flag) {
  OrcBitsPut(sink, flag, 1);
}

// ue(v), over the whole 32-bit range.
template <class Sink>
void OrcBitsWriteUe(Sink& sink, uint32_t codeNum) {
  constexpr uint32_t kLargestInOnePut = (1u << 28) - 2;
  if (codeNum <= kLargestInOnePut) [[likely]] {
    OrcBitsPut(sink, codeNum + 1, 2 * static_cast<uint32_t>(std::bit_width(codeNum + 1)) - 1);
    return;
  }
  const uint64_t code = uint64_t{codeNum} + 1;
  const auto width = static_cast<uint32_t>(std::bit_width(code));
  OrcBitsPut(sink, 0, width - 1);
  OrcBitsPut(sink, code, width);
}

// The code number of a signed value (H.264 Table 9-3).
constexpr uint32_t OrcSignedCodeNum(int32_t value) {
  const uint32_t doubled = 2 * static_cast<uint32_t>(value);
  return value > 0 ? doubled - 1 : 0 - doubled;
}

template <class Sink>
void OrcBitsWriteSe(Sink& sink, int32_t value) {
  OrcBitsWriteUe(sink, OrcSignedCodeNum(value));
}

template <class Sink>
void OrcBitsWriteSkipRun(Sink& sink, uint32_t run) {
  OrcBitsWriteUe(sink, run);
}

// rbsp_trailing_bits(). Afterwards BytesWritten() is the size of the RBSP.
inline void OrcBitsWriteTrailing(OrcBitWriter& writer) {
  const uint32_t zeros = 7 - writer.pendingCount;
  OrcBitsPut(writer, 1u << zeros, zeros + 1);
}

}  // namespace orcane
