// The two ways in which the library spreads work over threads. Both count the calling thread as one of their
// threads, take one run at a time, and allocate nothing during a run.

#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "orcane/os/status.h"
#include "orcane/os/sync.h"
#include "orcane/os/thread.h"

namespace orcane {

// Runs independent jobs. A runner that was never started has no workers and runs them in order on the caller.
class OrcJobRunner {
 public:
  OrcJobRunner() = default;
  ~OrcJobRunner() { OrcJobRunnerDestroy(); }

  // Starts `threads` - 1 workers. After a failure there are none.
  [[nodiscard]] OrcStatus OrcJobRunnerCreate(int threads) noexcept;

  int OrcJobRunnerThreadCount() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls job(0) .. job(count - 1) once each and returns when all have ended. Job 0 runs on the caller; the others
  // are handed out in ascending order. A job must not throw, nor run its own runner.
  template <class Job>
  void OrcJobRunnerRun(int count, Job job) {
    RunJobs({count, &job, [](void* callable, int index) { (*static_cast<Job*>(callable))(index); }});
  }

 private:
  struct Jobs {
    int count = 0;
    void* callable = nullptr;
    void (*call)(void* callable, int index) = nullptr;
  };

  struct OrcJobWorker {
    void OrcJobWorkerStart() { start.OrcOsSemPost(); }
    // On a busy machine the worker may not have been scheduled yet. Its call is withdrawn rather than waited for.
    void OrcJobWorkerWaitDone() {
      if (!start.TryWait()) done.OrcOsSemWait();
    }

    OrcSem start{1, 0};
    OrcSem done{1, 0};
    OrcThread thread;
  };

  // Adds a worker and starts its thread.
  OrcStatus OrcJobWorkerCreate();
  void RunJobs(const Jobs& jobs);
  void OrcJobQueueDrain();
  void OrcJobWorkerThreadMain(OrcJobWorker& worker);
  void OrcJobRunnerDestroy();

  // The workers' semaphores order every access to these two.
  Jobs jobs_;
  bool quit_ = false;

  std::atomic<int> next_ = 0;
  std::vector<std::unique_ptr<OrcJobWorker>> workers_;
};

// Runs one body as many times at once as it has threads. The body divides the work itself and returns when none is
// left: a thread that is quick may make two of the calls, so one call must never wait for another to begin.
class OrcPool {
 public:
  [[nodiscard]] OrcStatus OrcPoolCreate(int threads) noexcept { return runner_.OrcJobRunnerCreate(threads); }

  int ThreadCount() const { return runner_.OrcJobRunnerThreadCount(); }

  template <class Body>
  void OrcPoolRun(Body body) {
    runner_.OrcJobRunnerRun(ThreadCount(), [&body](int) { body(); });
  }

 private:
  OrcJobRunner runner_;
};

}  // namespace orcane
