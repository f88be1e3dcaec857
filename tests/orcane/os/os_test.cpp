/*
 * Exercises the memory, locking, thread and job primitives through what a caller can observe:
 * alignment, zeroed contents, status codes and counts of calls. The tests share no state, and each
 * gives its blocks back through the free function that matches the allocation. In the mutex and
 * condition tests two threads share a plain int, so the primitive under test has to supply both
 * the order and the visibility of the writes. A lost wake-up there shows as a hang, not as a
 * failed expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <vector>

#include "orcane/os/job_runner.h"
#include "orcane/os/memory.h"
#include "orcane/os/sync.h"
#include "orcane/os/thread.h"

namespace orcane {
namespace {

uintptr_t Address(const void* block) { return reinterpret_cast<uintptr_t>(block); }

TEST(Buffer, IsAlignedAndClearedAndRefusesSizesThatOverflow) {
  OrcBuffer<uint32_t> buffer;
  ASSERT_EQ(buffer.AllocateCleared(33), OrcOk);
  EXPECT_EQ(Address(buffer.data()) % 16, 0u);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), 33);

  // The count times four bytes wraps around to just 4, so an unchecked product would succeed with
  // a tiny block. The refusal also drops the 33 elements held so far.
  EXPECT_EQ(buffer.Allocate(SIZE_MAX / 4 + 2), OrcErrNoMemory);
  EXPECT_TRUE(buffer.empty());

  struct alignas(64) Line {
    uint8_t bytes[64];
  };
  OrcBuffer<uint8_t, OrcMemScheme::kCacheLine> lines;
  OrcBuffer<Line> typed;
  // An address that is merely 16-byte aligned is also 64-byte aligned one time in four, so one
  // round could pass by luck.
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(lines.Allocate(48 + round), OrcOk);
    ASSERT_EQ(typed.Allocate(1 + round), OrcOk);
    EXPECT_EQ(Address(lines.data()) % 64, 0u);
    EXPECT_EQ(Address(typed.data()) % 64, 0u);
  }
}

TEST(Memory, SixteenByteBlocks) {
  for (const size_t size : {size_t{1}, size_t{100}, size_t{4096} + 7, size_t{3} << 20}) {
    auto* const cleared = static_cast<uint8_t*>(OrcMemCalloc16(size));
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(Address(cleared) % 16, 0u);
    EXPECT_EQ(std::count(cleared, cleared + size, 0), static_cast<ptrdiff_t>(size));
    OrcMemFree16(cleared, size);
  }
  EXPECT_EQ(OrcMemAlloc16NonZero(0), nullptr);
  void* const some = OrcMemAlloc16NonZero(20);
  EXPECT_EQ(Address(some) % 16, 0u);
  OrcMemFree16(some, 20);
  OrcMemFree16(OrcMemAlloc16(0), 0);
  OrcMemFree16(nullptr, 0);
  // Adding 16 bytes of padding to this size would wrap around to 7.
  EXPECT_EQ(OrcMemAlloc16(SIZE_MAX - 8), nullptr);
}

// The distance to the C allocator's block sits in the word below the block; freeing reads it back, which the address
// sanitizer checks.
TEST(Memory, CacheLineBlocksRecordTheirDistanceToTheUnderlyingBlock) {
  for (size_t size = 0; size < 200; size += 48) {
    auto* const block = static_cast<uint8_t*>(OrcMemAllocAligned(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % 64, 0u);
    uint32_t distance = 0;
    std::memcpy(&distance, block - 4, 4);
    // A distance under 4 would put the recorded word in front of the underlying block.
    EXPECT_GE(distance, 8u);
    EXPECT_LE(distance, 64u);
    std::memset(block, 0xa5, size);
    OrcMemFreeAligned(block);
  }
  OrcMemFreeAligned(nullptr);
  EXPECT_EQ(OrcMemAllocAligned(SIZE_MAX - 32), nullptr);
}

TEST(Memory, UnitsAreWholeZeroedCacheLines) {
  auto* const units = static_cast<uint8_t*>(OrcMemCallocUnits(65));
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(units) % 16, 0u);
  EXPECT_EQ(std::count(units, units + 128, 0), 128);  // read past the 65 asked for, which the sanitizer checks
  OrcMemFreeUnits(units);
  OrcMemFreeUnits(nullptr);

  uint8_t block[520];
  std::fill(std::begin(block), std::end(block), 1);
  // The count of 16 clears 512 bytes, from byte 4 to byte 515; bytes 3 and 516 are the neighbours
  // that must survive.
  OrcMemClearUnits(block + 4, 16);
  EXPECT_EQ(std::count(block, block + 520, 0), 512);
  EXPECT_EQ(block[3], 1);
  EXPECT_EQ(block[516], 1);
}

TEST(Sem, DropsAPostAboveItsMaximum) {
  // With one unit at the start and room for two, the first post fills the semaphore and the second
  // is dropped, so two waits pass and the third fails.
  OrcSem sem(2, 1);
  sem.OrcOsSemPost();
  sem.OrcOsSemPost();
  EXPECT_TRUE(sem.TryWait());
  EXPECT_TRUE(sem.TryWait());
  EXPECT_FALSE(sem.TryWait());

  OrcThread poster;
  ASSERT_EQ(poster.OrcOsThreadCreate([&] { sem.OrcOsSemPost(); }), OrcOk);
  sem.OrcOsSemWait();
  EXPECT_FALSE(sem.TryWait());
}

TEST(Mutex, IsReleasedByAnotherThreadThanItsLocker) {
  OrcMutex mutex;
  int handedOver = 0;
  mutex.lock();
  OrcThread other;
  ASSERT_EQ(other.OrcOsThreadCreate([&] {
    handedOver = 7;
    mutex.unlock();
  }),
            OrcOk);
  // This thread still counts as the locker until the other one unlocks, so getting past this line
  // proves the handover and makes the write of 7 visible.
  const std::lock_guard again(mutex);
  EXPECT_EQ(handedOver, 7);
}

TEST(Cond, LosesNoSignalWhileTwoThreadsTakeTurns) {
  constexpr int kTurns = 400;
  OrcMutex mutex;
  OrcCond changed;
  int turn = 0;
  const auto play = [&](int side) {
    // Side 0 plays the even turns and side 1 the odd ones, 200 each.
    for (int mine = side; mine < kTurns; mine += 2) {
      const std::lock_guard lock(mutex);
      changed.OrcOsCondWait(mutex, [&] { return turn == mine; });
      ++turn;
      changed.OrcOsCondSignal();
    }
  };
  OrcThread other;
  ASSERT_EQ(other.OrcOsThreadCreate([&] { play(1); }), OrcOk);
  play(0);
  other.OrcOsThreadJoin();
  EXPECT_EQ(turn, kTurns);
}

TEST(JobRunner, RunsEveryJobOnceAndTheFirstOnTheCaller) {
  for (const int threads : {0, 1, 4}) {
    OrcJobRunner runner;
    ASSERT_EQ(runner.OrcJobRunnerCreate(threads), OrcOk);
    EXPECT_EQ(runner.OrcJobRunnerThreadCount(), std::max(threads, 1));
    for (const int count : {0, 1, 2, 4, 5, 100}) {
      // Each job writes only the element of its own index, so the counters need no atomics.
      std::vector<int> calls(count);
      const auto caller = std::this_thread::get_id();
      // Jobs that end late still end before the run returns.
      runner.OrcJobRunnerRun(count, [&](int index) {
        std::this_thread::sleep_for(std::chrono::microseconds(index % 5 == 4 ? 2000 : 0));
        ++calls[index];
        EXPECT_TRUE(index != 0 || std::this_thread::get_id() == caller);
      });
      EXPECT_EQ(calls, std::vector<int>(count, 1)) << threads << " threads";
    }
  }
}

TEST(Pool, CallsItsBodyOncePerThreadInEveryPass) {
  OrcPool pool;
  ASSERT_EQ(pool.OrcPoolCreate(3), OrcOk);
  std::atomic<int> calls = 0;
  for (int pass = 1; pass <= 20; ++pass) {
    pool.OrcPoolRun([&] { ++calls; });
    // Reading the total right after the run, 3 then 6 and up to 60, also shows that the run waits
    // for its threads.
    ASSERT_EQ(calls, 3 * pass);
  }
}

}  // namespace
}  // namespace orcane
