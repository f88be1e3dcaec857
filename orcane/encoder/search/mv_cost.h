// What the motion searches charge for a vector: the lengths of its Exp-Golomb codes (H.264 9.1).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace orcane {

// Length of ue(v), for v below 2^32 - 1.
constexpr uint32_t OrcMdUeBits(uint32_t v) { return 2 * static_cast<uint32_t>(std::bit_width(v + 1)) - 1; }

// Length of se(v).
constexpr uint32_t OrcBitsSeLength(int v) { return OrcMdUeBits(static_cast<uint32_t>(v > 0 ? 2 * v - 1 : -2 * v)); }

// Lengths of se(v) for -Range..Range; entry Range is that of 0.
template <int Range>
constexpr std::array<uint8_t, 2 * Range + 1> MakeMvdBitsTable() {
  std::array<uint8_t, 2 * Range + 1> table{};
  for (int mvd = -Range; mvd <= Range; ++mvd) table[mvd + Range] = static_cast<uint8_t>(OrcBitsSeLength(mvd));
  return table;
}

inline constexpr int kMaxCostedMvd = 2047;
inline constexpr auto OrcMeMvdBitsTable = MakeMvdBitsTable<kMaxCostedMvd>();

// Entry k is the length of ue(k - 1). Entries 0 and 1 are free: a list of one reference codes no index.
inline constexpr auto OrcMeRefBitsTable = [] {
  std::array<uint8_t, 128> table{};
  for (uint32_t k = 2; k < table.size(); ++k) table[k] = static_cast<uint8_t>(OrcMdUeBits(k - 1));
  return table;
}();

// `mvd` must lie within kMaxCostedMvd of zero.
constexpr uint32_t OrcMeMvdBitsLookup(int mvd) { return OrcMeMvdBitsTable[mvd + kMaxCostedMvd]; }

// The bits of a vector difference and of entry `refCode` of OrcMeRefBitsTable, weighted by a 16.16 lambda.
constexpr uint32_t OrcMeMvdCost(uint32_t lambda, int mvdX, int mvdY, uint32_t refCode) {
  const uint32_t bits = OrcMeMvdBitsLookup(std::clamp(mvdX, -kMaxCostedMvd, kMaxCostedMvd)) +
                        OrcMeMvdBitsLookup(std::clamp(mvdY, -kMaxCostedMvd, kMaxCostedMvd)) +
                        OrcMeRefBitsTable[refCode];
  return (bits * lambda) >> 16;
}

}  // namespace orcane
