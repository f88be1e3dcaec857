// The reference picture lists of a slice (H.264 8.2.4), which only cards with the long slice format need.

#pragma once

#include <array>
#include <cstdint>

#include "codecs/dxva/rlm.h"

namespace kestrix::dxva {

// A position in AVC_References.
using AVC_RefListEntry = uint8_t;

// It is shorter than the slice's active count where there are too few references and none is repeated.
struct AVC_RefList {
  size_t count = 0;
  std::array<AVC_RefListEntry, kMaxRefIdxCount + 1> entries{};  // with room for the one that a command pushes out

  AVC_RefListEntry* begin() { return entries.data(); }
  AVC_RefListEntry* end() { return entries.data() + count; }
};

using AVC_RefLists = std::array<AVC_RefList, 2>;

// Cut to the slice's active counts. A list that the slice does not use is empty.
AVC_RefLists buildInitialRefLists(const AVC_References& references, const AVC_SliceHeader& header,
                                  int32_t currentOrderCount);

// Applies the slice's commands to one of its lists. False, with a message on the standard output, when they name a
// picture that is no reference.
[[nodiscard]] bool reorder_list(const AVC_References& references, const AVC_SPS& sps, const AVC_SliceHeader& header,
                                int listIndex, AVC_RefList& list);

}  // namespace kestrix::dxva
