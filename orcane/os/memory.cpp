#include "orcane/os/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// A 32-bit system's allocator may give no more than 8.
constexpr std::align_val_t kUnitsAlignment{16};

// The huge pages that a block fills to at least three quarters, in bytes.
size_t HugeBytes(size_t bytes) { return kHasHugePages ? (bytes + kHugePage / 4) / kHugePage * kHugePage : 0; }

// Huge blocks lie on a huge page, the others on 16 bytes.
std::align_val_t AlignmentOf(size_t bytes) { return std::align_val_t{HugeBytes(bytes) ? kHugePage : 16}; }

}  // namespace

void* OrcMemAlloc16(size_t size) noexcept {
  if (size > PTRDIFF_MAX - 2 * kHugePage) return nullptr;
  const size_t huge = HugeBytes(size);
  void* block = ::operator new(std::max(size, huge), AlignmentOf(size), std::nothrow);
  if (block && huge) AskForHugePages(block, huge);
  return block;
}

void* OrcMemCalloc16(size_t size) noexcept {
  void* block = OrcMemAlloc16(size);
  if (block) std::memset(block, 0, size);
  return block;
}

void* OrcMemAlloc16NonZero(size_t size) noexcept { return size ? OrcMemAlloc16(size) : nullptr; }

void OrcMemFree16(void* block, size_t size) noexcept { ::operator delete(block, AlignmentOf(size)); }

// The word just below the block holds its distance from the start of the underlying block, which is aligned to at
// least 8 bytes: the distance lies between 8 and the alignment.
void* OrcMemAllocAligned(size_t size) noexcept {
  const size_t alignment = kOrcMemConfig.alignment;
  if (size > PTRDIFF_MAX - alignment) return nullptr;
  auto* const start = static_cast<uint8_t*>(::operator new(size + alignment, std::nothrow));
  if (!start) return nullptr;
  const uintptr_t address = (reinterpret_cast<uintptr_t>(start) + alignment) & ~uintptr_t{kOrcMemConfig.mask};
  uint8_t* const block = start + (address - reinterpret_cast<uintptr_t>(start));
  const auto distance = static_cast<uint32_t>(block - start);
  std::memcpy(block - sizeof distance, &distance, sizeof distance);
  return block;
}

void OrcMemFreeAligned(void* block) noexcept {
  if (!block) return;
  uint32_t distance = 0;
  std::memcpy(&distance, static_cast<uint8_t*>(block) - sizeof distance, sizeof distance);
  ::operator delete(static_cast<uint8_t*>(block) - distance);
}

void* OrcMemCallocUnits(size_t n) noexcept {
  const uint64_t units = (uint64_t{n} + kOrcMemConfig.alignment - 1) >> kOrcMemConfig.shift;
  if (units > PTRDIFF_MAX / kOrcMemConfig.alignment) return nullptr;
  const size_t bytes = static_cast<size_t>(units) * kOrcMemConfig.alignment;
  void* block = ::operator new(bytes, kUnitsAlignment, std::nothrow);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void OrcMemFreeUnits(void* block) noexcept { ::operator delete(block, kUnitsAlignment); }

}  // namespace orcane
