#include "orcane/os/memory.h"

#include <algorithm>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

// GCC defines this itself.
#ifdef __has_feature
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

namespace orcane {
namespace {

// Pictures lie in huge pages where the system has them: motion compensation strides over many rows, and each small page
// costs a fault and an entry of the translation cache. Rounding up would hide overruns from the address sanitizer.
#if defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kHasHugePages = true;
void AskForHugePages(void* block, size_t bytes) { madvise(block, bytes, MADV_HUGEPAGE); }
#else
constexpr bool kHasHugePages = false;
void AskForHugePages(void*, size_t) {}
#endif

constexpr size_t kHugePage = size_t{2} << 20;

// The huge pages that a block fills to at least three quarters, in bytes.
size_t HugeBytes(size_t bytes) { return kHasHugePages ? (bytes + kHugePage / 4) / kHugePage * kHugePage : 0; }

std::align_val_t AlignmentOf(size_t bytes) { return std::align_val_t{HugeBytes(bytes) ? kHugePage : kOrcMemAlignment}; }

}  // namespace

void* OrcMemAllocAligned(size_t count, size_t elementSize) noexcept {
  if (count > (PTRDIFF_MAX - 2 * kHugePage) / elementSize) return nullptr;
  const size_t bytes = count * elementSize;
  const size_t huge = HugeBytes(bytes);
  void* block = ::operator new(std::max(bytes, huge), AlignmentOf(bytes), std::nothrow);
  if (block && huge) AskForHugePages(block, huge);
  return block;
}

void OrcMemFreeAligned(void* block, size_t bytes) noexcept { ::operator delete(block, AlignmentOf(bytes)); }

}  // namespace orcane
