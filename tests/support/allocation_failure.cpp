/*
 * Counts the blocks handed out by the global operator new and can make one chosen allocation fail.
 * The replaced operators all lead to Allocate and Free, which share process-wide atomic counters.
 * ForEachAllocationFailure arms the countdown before a run, then judges the run by the failure
 * flag and the number of live blocks. Because that state is global, two such loops must not run at
 * the same time.
 */
#include "tests/support/allocation_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <malloc.h>

namespace kestrix::test {
namespace {

std::atomic<int64_t> liveAllocations{0};
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> untilFailure{0};  // The allocation that brings this from 1 to 0 fails.
std::atomic<bool> hasFailed{false};

// Relaxed throughout, so that the thread sanitizer sees no synchronisation that the library does not have.
void* Allocate(size_t size, std::align_val_t alignment = std::align_val_t{16}) noexcept {
  // An exempt thread does not use up the countdown. With 3 set, the third counted allocation sees
  // 1 and fails. If two threads both read 1, only one gets 1 from the subtraction; the other
  // succeeds and leaves -1, which the first test treats as disarmed.
  if (untilFailure.load(std::memory_order_relaxed) > 0 && !ReliableAllocations::AreOn() &&
      untilFailure.fetch_sub(1, std::memory_order_relaxed) == 1) {
    hasFailed.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  // posix_memalign refuses alignments below the size of a pointer.
  const size_t boundary = std::max(static_cast<size_t>(alignment), sizeof(void*));
  void* memory = nullptr;
#ifdef _WIN32
  memory = _aligned_malloc(std::max<size_t>(size, 1), boundary);
#else
  // Asking for at least one byte keeps an empty request from yielding null, which callers would
  // take for a failure.
  if (posix_memalign(&memory, boundary, std::max<size_t>(size, 1)) != 0) return nullptr;
  // Counts the usable size, which may exceed the request, because Free can ask for the same figure
  // from the pointer alone.
  liveBytes.fetch_add(malloc_usable_size(memory), std::memory_order_relaxed);
#endif
  if (memory) liveAllocations.fetch_add(1, std::memory_order_relaxed);
  return memory;
}

void* OrThrow(void* memory) { return memory ? memory : throw std::bad_alloc(); }

void Free(void* memory) noexcept {
  if (memory) liveAllocations.fetch_sub(1, std::memory_order_relaxed);
#ifdef _WIN32
  _aligned_free(memory);
#else
  // Has to be read before the block is freed. For null it is 0.
  liveBytes.fetch_sub(malloc_usable_size(memory), std::memory_order_relaxed);
  std::free(memory);
#endif
}

}  // namespace

// A thread that dropped the last reference to its own session may still be running out.
bool LiveAllocationsReturnTo(int64_t count) {
  // Gives up after 2000 sleeps of at least a millisecond, so a real leak costs about two seconds
  // or more.
  for (int patience = 2000; liveAllocations > count && patience > 0; --patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return liveAllocations <= count;
}

int64_t ForEachAllocationFailure(const std::function<void()>& scenario, int64_t step) {
  hasFailed = false;
  scenario();
  for (int64_t runs = 0;; ++runs) {
    // With a step of 3 the doomed allocations are 1, 4, 7 and so on.
    const int64_t doomed = 1 + runs * step;
    const int64_t before = liveAllocations;
    untilFailure = doomed;
    try {
      scenario();
    } catch (const std::bad_alloc&) {
    }
    // Disarmed before the checks below, whose own allocations could otherwise meet the failure.
    untilFailure = 0;
    const bool wasDisturbed = hasFailed.exchange(false);
    if (::testing::Test::HasFailure() || !LiveAllocationsReturnTo(before)) {
      ADD_FAILURE() << "a failure or a leak when allocation " << doomed << " fails";
      return runs;
    }
    // The scenario ended before its doomed allocation. With five allocations and a step of 1, runs
    // 0 to 4 are disturbed and the sixth returns 5.
    if (!wasDisturbed) return runs;
  }
}

// Cleared after each run, so the answer is of use only inside the scenario.
bool AllocationHasFailed() { return hasFailed; }

int64_t LiveBytes() { return liveBytes; }

int64_t LiveAllocations() { return liveAllocations; }

}  // namespace kestrix::test

using kestrix::test::Allocate;
using kestrix::test::Free;
using kestrix::test::OrThrow;
using std::align_val_t;
using std::nothrow_t;

void* operator new(size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](size_t size) { return OrThrow(Allocate(size)); }
void* operator new(size_t size, align_val_t alignment) { return OrThrow(Allocate(size, alignment)); }
void* operator new[](size_t size, align_val_t alignment) { return OrThrow(Allocate(size, alignment)); }
// The nothrow forms hand the null on instead of throwing.
void* operator new(size_t size, const nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, align_val_t alignment, const nothrow_t&) noexcept { return Allocate(size, alignment); }
void* operator new[](size_t size, align_val_t alignment, const nothrow_t&) noexcept {
  return Allocate(size, alignment);
}

// Size and alignment are ignored in the forms below, since Free needs only the pointer.
void operator delete(void* memory) noexcept { Free(memory); }
void operator delete[](void* memory) noexcept { Free(memory); }
void operator delete(void* memory, size_t) noexcept { Free(memory); }
void operator delete[](void* memory, size_t) noexcept { Free(memory); }
void operator delete(void* memory, align_val_t) noexcept { Free(memory); }
void operator delete[](void* memory, align_val_t) noexcept { Free(memory); }
void operator delete(void* memory, size_t, align_val_t) noexcept { Free(memory); }
void operator delete[](void* memory, size_t, align_val_t) noexcept { Free(memory); }
void operator delete(void* memory, const nothrow_t&) noexcept { Free(memory); }
void operator delete[](void* memory, const nothrow_t&) noexcept { Free(memory); }
void operator delete(void* memory, align_val_t, const nothrow_t&) noexcept { Free(memory); }
void operator delete[](void* memory, align_val_t, const nothrow_t&) noexcept { Free(memory); }
