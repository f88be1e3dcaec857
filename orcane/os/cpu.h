// What the library knows of the machine, and the process-wide choice of kernels.

#pragma once

#include <cstdint>

namespace orcane {

enum class OrcSimd { kPortable = 0, kSse2 = 1 };

// The kernels that the process uses: those the processor offers, until OrcSetSimdLevel says otherwise.
// Handles pick their kernel tables when they are created; nothing asks per macroblock.
OrcSimd OrcSimdLevel();
void OrcSetSimdLevel(OrcSimd level);

bool OrcOsHasSse2();

// The logical processors that this process may run on; at least 1.
int OrcOsProcessorCount();

// The nominal processor clock, or 0 where the system does not tell it.
uint32_t OrcOsProcessorMhz();

inline uint32_t OrcOsByteSwap32(uint32_t word) { return __builtin_bswap32(word); }

}  // namespace orcane
