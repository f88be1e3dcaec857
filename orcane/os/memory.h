// Aligned, non-throwing allocation.

#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "orcane/os/status.h"

namespace orcane {

// A cache line, which also satisfies the aligned loads of the SSE2 kernels.
inline constexpr size_t kOrcMemAlignment = 64;

// Room for `count` elements of `elementSize` bytes, or null when it cannot be had or the product overflows.
void* OrcMemAllocAligned(size_t count, size_t elementSize) noexcept;
// `bytes` is that product.
void OrcMemFreeAligned(void* block, size_t bytes) noexcept;

// An owned, cache-line-aligned array of plain data.
template <class T>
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
    void operator()(T* block) const { OrcMemFreeAligned(block, bytes); }
  };

  OrcStatus Obtain(size_t count) noexcept {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= kOrcMemAlignment);
    Release();
    if (count == 0) return OrcOk;
    data_ = {static_cast<T*>(OrcMemAllocAligned(count, sizeof(T))), Free{count * sizeof(T)}};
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
