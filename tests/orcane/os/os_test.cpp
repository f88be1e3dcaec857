#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "orcane/os/job_runner.h"
#include "orcane/os/memory.h"
#include "orcane/os/sync.h"
#include "orcane/os/thread.h"

namespace orcane {
namespace {

TEST(Buffer, IsAlignedAndClearedAndRefusesSizesThatOverflow) {
  OrcBuffer<uint32_t> buffer;
  ASSERT_EQ(buffer.AllocateCleared(33), OrcOk);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 64, 0u);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), 33);

  EXPECT_EQ(buffer.Allocate(SIZE_MAX / 4 + 2), OrcErrNoMemory);
  EXPECT_TRUE(buffer.empty());
}

TEST(Sem, DropsAPostAboveItsMaximum) {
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
  const std::lock_guard again(mutex);
  EXPECT_EQ(handedOver, 7);
}

TEST(Cond, LosesNoSignalWhileTwoThreadsTakeTurns) {
  constexpr int kTurns = 400;
  OrcMutex mutex;
  OrcCond changed;
  int turn = 0;
  const auto play = [&](int side) {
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
    ASSERT_EQ(calls, 3 * pass);
  }
}

}  // namespace
}  // namespace orcane
