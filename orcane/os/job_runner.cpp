/*
 * Spreads numbered jobs over the caller and a set of sleeping workers. A run publishes its jobs
 * and resets the counter before it wakes anyone, then all threads draw indices from that counter
 * until it passes the count. The run ends once each woken worker has finished or had its wake-up
 * withdrawn.
 */
#include "orcane/os/job_runner.h"

#include <algorithm>

namespace orcane {

OrcStatus OrcJobRunner::OrcJobRunnerCreate(int threads) noexcept {
  OrcJobRunnerDestroy();
  const OrcStatus status = CatchNoMemory([&] {
    while (OrcJobRunnerThreadCount() < threads) ORC_TRY(OrcJobWorkerCreate());
    return OrcOk;
  });
  if (status != OrcOk) OrcJobRunnerDestroy();
  return status;
}

OrcStatus OrcJobRunner::OrcJobWorkerCreate() {
  OrcJobWorker& worker = *workers_.emplace_back(std::make_unique<OrcJobWorker>());
  return worker.thread.OrcOsThreadCreate([this, &worker] { OrcJobWorkerThreadMain(worker); });
}

void OrcJobRunner::OrcJobRunnerDestroy() {
  // Must be set before the posts, so that each worker sees it on waking and leaves its loop.
  quit_ = true;
  for (const auto& worker : workers_) worker->OrcJobWorkerStart();
  workers_.clear();
  quit_ = false;
}

void OrcJobRunner::RunJobs(const Jobs& jobs) {
  if (jobs.count <= 0) return;
  jobs_ = jobs;
  next_ = 1;

  // The caller is one of the threads: 3 jobs on 8 threads wake 2 workers, and a single job wakes
  // none.
  const int woken = std::min(jobs.count, OrcJobRunnerThreadCount()) - 1;
  for (int i = 0; i < woken; ++i) workers_[i]->OrcJobWorkerStart();
  jobs.call(jobs.callable, 0);
  OrcJobQueueDrain();

  for (int i = 0; i < woken; ++i) workers_[i]->OrcJobWorkerWaitDone();
}

void OrcJobRunner::OrcJobQueueDrain() {
  for (int index = next_++; index < jobs_.count; index = next_++) jobs_.call(jobs_.callable, index);
}

void OrcJobRunner::OrcJobWorkerThreadMain(OrcJobWorker& worker) {
  for (worker.start.OrcOsSemWait(); !quit_; worker.start.OrcOsSemWait()) {
    OrcJobQueueDrain();
    worker.done.OrcOsSemPost();
  }
}

}  // namespace orcane
