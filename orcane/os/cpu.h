// What the library knows of the machine, and the process-wide choice of kernels.

#pragma once

#include <cstdint>

namespace orcane {

enum class OrcSimd { kPortable = 0, kSse2 = 1 };

// The kernels that the process uses: those the processor offers, until OrcSetSimdLevel says otherwise. A decoder or
// encoder reads it once, when it is created, and keeps its choice to the end, so that a change reaches only the handles
// created after it. Only work that belongs to no handle, such as parsing parameter sets before one exists, reads it
// when it begins.
OrcSimd OrcSimdLevel();
void OrcSetSimdLevel(OrcSimd level);

bool OrcOsHasSse2();

// The logical processors that this process may run on; at least 1.
int OrcOsProcessorCount();

// The nominal processor clock, or 0 where the system does not tell it.
uint32_t OrcOsProcessorMhz();

inline uint32_t OrcOsByteSwap32(uint32_t word) { return __builtin_bswap32(word); }

}  // namespace orcane
