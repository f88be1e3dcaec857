// The binary arithmetic coder (H.264 9.3.4), over an output that either writes or only counts.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/encoder/bitstream/bit_writer.h"

namespace orcane {

using OrcCabacContextSet = std::array<uint8_t, 460>;

struct OrcCabacOutput {
  uint64_t low = 0;
  uint32_t queued = 0;
  OrcBitWriter* writer = nullptr;
};

template <class Output>
struct OrcCabacEncoder {
  Output output;
  uint32_t range = 510;
  uint8_t* contexts = nullptr;
};

}  // namespace orcane
