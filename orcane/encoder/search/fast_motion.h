// What the fast path remembers of a macroblock's 16x16 motion, as a start for the searches of the macroblocks and the
// pictures that follow.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/motion_vector.h"

namespace orcane {

// The default value is that of a macroblock without vectors.
struct alignas(8) OrcMbFastMotion {
  std::array<OrcMv, 2> mv{};
  std::array<uint32_t, 2> dist{};     // Distortion per list, without the cost of the vector.
  int32_t pocDist = 0;                // From reference 0 of list 0 to the picture.
  std::array<int8_t, 2> ref{-1, -1};  // Negative for a list that is not used.
  bool notSearched = false;           // The vectors are those of B_Skip, and `dist` is not set.

  bool Uses(int list) const { return ref[list] >= 0; }
};

}  // namespace orcane
