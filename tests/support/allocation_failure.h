// Failing each allocation of a scenario in turn. This replaces operator new in the programs that use it.

#pragma once

#include <cstdint>
#include <functional>

namespace kestrix::test {

// Runs the scenario once undisturbed, so that process-wide tables exist, and then again and again with the first, the
// second, ... allocation of any thread failing, until a run ends before its failure. A step above 1 skips
// allocations. A run that leaves memory behind fails the test. A std::bad_alloc from the
// scenario's own code just ends that run. Gives the number of disturbed runs.
int64_t ForEachAllocationFailure(const std::function<void()>& scenario, int64_t step = 1);

// Whether the current run has met its failure.
bool AllocationHasFailed();

// The bytes that operator new has given out and not got back. Always 0 on Windows.
int64_t LiveBytes();

// The blocks that operator new has given out and not got back.
int64_t LiveAllocations();

// Whether the live blocks come back to at most count, allowing threads that are still running out a moment to end.
bool LiveAllocationsReturnTo(int64_t count);

// Exempts this thread's allocations while it lives: for set-up and checks, and for code inside callbacks.
class ReliableAllocations {
 public:
  ReliableAllocations() { ++depth_; }
  ReliableAllocations(const ReliableAllocations&) = delete;
  ReliableAllocations& operator=(const ReliableAllocations&) = delete;
  ~ReliableAllocations() { --depth_; }

  static bool AreOn() { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace kestrix::test
