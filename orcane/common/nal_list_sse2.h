#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orcane {

// Looks for `last` behind two zero bytes, from position `at` (2 or more) on and 16 bytes at a time. Returns where it
// stands, or else where the search has to go on because fewer than 16 bytes are left.
size_t OrcNalSkipAheadSse2(std::span<const uint8_t> bytes, uint8_t last, size_t at);

}  // namespace orcane
