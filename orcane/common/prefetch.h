#pragma once

#include <cstddef>
#include <cstdint>

#include "orcane/os/memory.h"

namespace orcane {

// Asks for `size` bytes that begin `offset` bytes from `base`. It is only a hint, so they need not exist.
[[gnu::always_inline]] inline void OrcPrefetch(const void* base, ptrdiff_t offset, size_t size = 1) {
  for (size_t line = 0; line < size; line += kOrcMemAlignment)
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset + line));
}

}  // namespace orcane
