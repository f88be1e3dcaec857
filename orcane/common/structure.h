#pragma once

#include <cstdint>

namespace orcane {

// A frame or one of its fields. The values are sets of fields, so they combine with & and |.
enum OrcStructure : uint8_t { kNoField = 0, kTopField = 1, kBottomField = 2, kFrame = 3 };

constexpr OrcStructure operator|(OrcStructure a, OrcStructure b) { return static_cast<OrcStructure>(+a | +b); }
constexpr OrcStructure operator&(OrcStructure a, OrcStructure b) { return static_cast<OrcStructure>(+a & +b); }
constexpr OrcStructure operator~(OrcStructure a) { return static_cast<OrcStructure>(+a ^ +kFrame); }

constexpr OrcStructure& operator|=(OrcStructure& a, OrcStructure b) { return a = a | b; }
constexpr OrcStructure& operator&=(OrcStructure& a, OrcStructure b) { return a = a & b; }

// Parity 0 is the top field, 1 the bottom field.
constexpr OrcStructure FieldOfParity(int parity) { return parity == 0 ? kTopField : kBottomField; }
constexpr int ParityOf(OrcStructure structure) { return structure == kBottomField ? 1 : 0; }

constexpr bool Includes(OrcStructure set, OrcStructure fields) { return (set & fields) == fields; }

}  // namespace orcane
