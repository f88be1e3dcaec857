#include "orcane/os/memory.h"

#include <cstdint>

namespace orcane {

void* OrcMemAllocAligned(size_t count, size_t elementSize) noexcept {
  if (count > (PTRDIFF_MAX - kOrcMemAlignment) / elementSize) return nullptr;
  return ::operator new (count* elementSize, std::align_val_t{kOrcMemAlignment}, std::nothrow);
}

void OrcMemFreeAligned(void* block) noexcept { ::operator delete (block, std::align_val_t{kOrcMemAlignment}); }

}  // namespace orcane
