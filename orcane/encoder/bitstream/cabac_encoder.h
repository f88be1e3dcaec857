// The binary arithmetic coder (H.264 9.3.4), over an output that either writes the bits or only counts them.
#pragma once

#include <bit>
#include <cstdint>

#include "orcane/common/cabac_tables.h"
#include "orcane/common/slice_header.h"
#include "orcane/encoder/bitstream/bit_writer.h"

namespace orcane {

// Puts the low `count` bits at a byte boundary, and adds the bit above them to what is already written.
void OrcCabacPutWithCarry(OrcBitWriter& writer, uint64_t bits, uint32_t count);

// codILow, with the bits that have left its nine still queued above them. They go out 32 at a time, and a carry runs
// back through the written bytes, which takes the place of the standard's outstanding bits.
struct OrcCabacOutput {
  static constexpr uint32_t kRegisterBits = 9;
  static constexpr uint32_t kWordBits = 32;

  uint64_t low = 0;
  uint32_t queued = 0;  // Below kWordBits between bins.
  OrcBitWriter* writer = nullptr;

  // low = (low + before) * 2^shift + after, for a shift of at most 16.
  void Advance(uint32_t before, uint32_t shift, uint32_t after) {
    low = ((low + before) << shift) + after;
    queued += shift;
    if (queued < kWordBits) [[likely]]
      return;
    queued -= kWordBits;
    const uint32_t kept = queued + kRegisterBits;
    OrcCabacPutWithCarry(*writer, low >> kept, kWordBits);
    low &= (uint64_t{1} << kept) - 1;
  }

  uint32_t BitCount() const { return writer->BitPosition() + queued; }
};

// Every shift is one bit of output, so a count needs no codILow.
struct OrcCabacTally {
  uint32_t bits = 0;

  void Advance(uint32_t /*before*/, uint32_t shift, uint32_t /*after*/) { bits += shift; }
  uint32_t BitCount() const { return bits; }
};

// Small, so that a hot loop can work on a copy in registers.
template <class Output>
struct OrcCabacEncoder {
  Output output;
  uint32_t range = 510;               // codIRange
  OrcCabacState* contexts = nullptr;  // By ctxIdx.
};

// Writes cabac_alignment_one_bit and starts the coder. The contexts are the caller's to initialise.
OrcCabacEncoder<OrcCabacOutput> OrcCabacEncStart(OrcBitWriter& writer, OrcCabacContexts& contexts);

// The contexts' states at the start of a slice (H.264 9.3.1.1), in which I and SI slices ignore `cabacInitIdc`.
void OrcCabacEncInitContexts(OrcCabacContexts& contexts, OrcSliceType sliceType, int cabacInitIdc, int sliceQp);

// Writes the last bits after a terminating bin of 1, all but the one that doubles as rbsp_stop_one_bit.
void OrcCabacEncFlush(OrcCabacEncoder<OrcCabacOutput>& encoder);

// A counting coder that goes on where `source` stands, with its contexts copied into `scratch`.
OrcCabacEncoder<OrcCabacTally> OrcCabacEncCopy(const OrcCabacEncoder<OrcCabacOutput>& source,
                                               OrcCabacContexts& scratch);

// Only the difference of two counts has a meaning.
template <class Output>
uint32_t OrcCabacEncBitCount(const OrcCabacEncoder<Output>& encoder) {
  return encoder.output.BitCount();
}

// Narrows the interval to `range` at `offset` and renormalises.
template <class Output>
[[gnu::always_inline]] inline void OrcCabacNarrow(OrcCabacEncoder<Output>& encoder, uint32_t offset, uint32_t range) {
  const auto shift = static_cast<uint32_t>(__builtin_clz(range)) - (32 - OrcCabacOutput::kRegisterBits);
  encoder.range = range << shift;
  encoder.output.Advance(offset, shift, 0);
}

// Without a branch on the symbol, which is the one thing here that cannot be predicted. The whole row of rangeTabLPS
// is fetched, so that the load does not wait for the range of the bin before.
template <class Output>
[[gnu::always_inline]] inline void OrcCabacEncode(OrcCabacEncoder<Output>& encoder, int ctxIdx, bool bin) {
  static_assert(std::endian::native == std::endian::little);
  const uint32_t state = encoder.contexts[ctxIdx];
  const uint32_t isLps = (state & 1) ^ bin;
  encoder.contexts[ctxIdx] = static_cast<OrcCabacState>(kOrcCabacNextState[isLps][state]);

  const uint32_t lpsRange = LoadUnaligned<uint32_t>(kOrcCabacRangeLps[state >> 1]) >> (encoder.range >> 3 & 24) & 255;
  const uint32_t mpsRange = encoder.range - lpsRange;
  const uint32_t lpsMask = 0 - isLps;
  OrcCabacNarrow(encoder, mpsRange & lpsMask, mpsRange ^ ((mpsRange ^ lpsRange) & lpsMask));
}

// Up to 16 bypass bins at once, the first in the highest bit.
template <class Output>
[[gnu::always_inline]] inline void OrcCabacEncodeBypass(OrcCabacEncoder<Output>& encoder, uint32_t bins,
                                                        uint32_t count = 1) {
  encoder.output.Advance(0, count, bins * encoder.range);
}

template <class Output>
void OrcCabacEncodeTerminate(OrcCabacEncoder<Output>& encoder, bool bin) {
  const uint32_t rest = encoder.range - 2;
  OrcCabacNarrow(encoder, bin ? rest : 0, bin ? 2 : rest);
}

// The suffix of UEGk (H.264 9.3.2.3), for value + 2^order below 2^16.
template <class Output>
[[gnu::always_inline]] inline void OrcCabacEncodeUegBypass(OrcCabacEncoder<Output>& encoder, uint32_t value,
                                                           uint32_t order) {
  const uint32_t code = value + (1u << order);
  const uint32_t width = static_cast<uint32_t>(std::bit_width(code)) - 1;
  const uint32_t ones = width - order;
  OrcCabacEncodeBypass(encoder, (2u << ones) - 2, ones + 1);
  OrcCabacEncodeBypass(encoder, code - (1u << width), width);
}

}  // namespace orcane
