// Aligned, non-throwing allocation. Nearly every block lies on 16 bytes, which the SSE2 kernels' aligned loads need;
// the boundary-strength records of the deblocking filter and the dither tables lie on cache lines.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "orcane/os/status.h"

namespace orcane {

// A cache line.
inline constexpr size_t kOrcMemAlignment = 64;

// The cache-line scheme. Its values never change, so the record is a constant rather than one that each handle fills.
struct OrcMemConfig {
  size_t alignment;
  size_t mask;     // alignment - 1
  unsigned shift;  // log2 of the alignment
};

inline constexpr OrcMemConfig kOrcMemConfig{kOrcMemAlignment, kOrcMemAlignment - 1,
                                            static_cast<unsigned>(std::countr_zero(kOrcMemAlignment))};

// `size` bytes on 16 bytes, or null. Contents undefined. A size of 0 goes to the system's allocator as it is.
void* OrcMemAlloc16(size_t size) noexcept;
// The same, zeroed.
void* OrcMemCalloc16(size_t size) noexcept;
// As OrcMemAlloc16, but null for a size of 0.
void* OrcMemAlloc16NonZero(size_t size) noexcept;
// Releases a block of the three above, given the size that was asked for. Null is ignored.
void OrcMemFree16(void* block, size_t size) noexcept;

// `size` bytes on kOrcMemConfig's alignment, or null. Contents undefined.
void* OrcMemAllocAligned(size_t size) noexcept;
// Releases a block of OrcMemAllocAligned. Null is ignored.
void OrcMemFreeAligned(void* block) noexcept;

// ceil(n / alignment) zeroed units of kOrcMemConfig's alignment, or null. The block itself lies on 16 bytes.
void* OrcMemCallocUnits(size_t n) noexcept;
// Releases a block of OrcMemCallocUnits. Null is ignored.
void OrcMemFreeUnits(void* block) noexcept;

inline constexpr size_t kOrcMemClearUnit = 32;

// Zeroes `count` units of kOrcMemClearUnit bytes, one unit at a time: compilers make vector stores of that, where a
// single memset of a known larger size becomes a string instruction, which is slow to start.
inline void OrcMemClearUnits(void* block, size_t count) {
  auto* const bytes = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < count; ++i) std::memset(bytes + kOrcMemClearUnit * i, 0, kOrcMemClearUnit);
}

// Where a buffer's block comes from.
enum class OrcMemScheme { kAligned16, kCacheLine };

// An owned array of plain data. Its block lies on 16 bytes unless the type or the owner asks for a cache line.
template <class T, OrcMemScheme kScheme = (alignof(T) > 16 ? OrcMemScheme::kCacheLine : OrcMemScheme::kAligned16)>
class OrcBuffer {
 public:
  OrcBuffer() = default;
  OrcBuffer(OrcBuffer&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  OrcBuffer& operator=(OrcBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Replaces the array by `count` default-initialised elements: plain numbers hold anything. Empty after a failure.
  [[nodiscard]] OrcStatus Allocate(size_t count) noexcept {
    ORC_TRY(Obtain(count));
    std::uninitialized_default_construct_n(data(), count);
    return OrcOk;
  }

  // The same with value-initialised elements: zero, or their member initialisers.
  [[nodiscard]] OrcStatus AllocateCleared(size_t count) noexcept {
    ORC_TRY(Obtain(count));
    std::uninitialized_value_construct_n(data(), count);
    return OrcOk;
  }

  // For scratch space: allocates only when there are fewer than `count` elements, and then keeps none of them.
  [[nodiscard]] OrcStatus EnsureSize(size_t count) noexcept { return count <= size_ ? OrcOk : Allocate(count); }

  void Release() noexcept { *this = OrcBuffer(); }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return data()[index]; }
  const T& operator[](size_t index) const { return data()[index]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  std::span<T> span() { return {data(), size_}; }
  std::span<const T> span() const { return {data(), size_}; }

 private:
  struct Free {
    size_t bytes;
    void operator()(T* block) const {
      if constexpr (kScheme == OrcMemScheme::kAligned16) {
        OrcMemFree16(block, bytes);
      } else {
        OrcMemFreeAligned(block);
      }
    }
  };

  OrcStatus Obtain(size_t count) noexcept {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= (kScheme == OrcMemScheme::kAligned16 ? 16 : kOrcMemConfig.alignment));
    Release();
    if (count == 0) return OrcOk;
    if (count > PTRDIFF_MAX / sizeof(T)) return OrcErrNoMemory;
    const size_t bytes = count * sizeof(T);
    void* const block = kScheme == OrcMemScheme::kAligned16 ? OrcMemAlloc16NonZero(bytes) : OrcMemAllocAligned(bytes);
    data_ = {static_cast<T*>(block), Free{bytes}};
    if (!data_) return OrcErrNoMemory;
    size_ = count;
    return OrcOk;
  }

  std::unique_ptr<T, Free> data_;
  size_t size_ = 0;
};

// std::make_unique that answers a failed allocation, in the constructor too, with null.
template <class T, class... Args>
std::unique_ptr<T> OrcMakeUnique(Args&&... args) noexcept {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace orcane
