#include "orcane/os/job_runner.h"

#include <algorithm>

namespace orcane {

OrcStatus OrcJobRunner::OrcJobRunnerCreate(int threads) noexcept {
  OrcJobRunnerDestroy();
  const OrcStatus status = CatchNoMemory([&] {
    while (OrcJobRunnerThreadCount() < threads) {
      OrcJobWorker& worker = *workers_.emplace_back(std::make_unique<OrcJobWorker>());
      ORC_TRY(worker.thread.OrcOsThreadCreate([this, &worker] { OrcJobWorkerThreadMain(worker); }));
    }
    return OrcOk;
  });
  if (status != OrcOk) OrcJobRunnerDestroy();
  return status;
}

void OrcJobRunner::OrcJobRunnerDestroy() {
  quit_ = true;
  for (const auto& worker : workers_) worker->start.OrcOsSemPost();
  workers_.clear();
  quit_ = false;
}

void OrcJobRunner::RunJobs(const Jobs& jobs) {
  if (jobs.count <= 0) return;
  jobs_ = jobs;
  next_ = 1;

  const int woken = std::min(jobs.count, OrcJobRunnerThreadCount()) - 1;
  for (int i = 0; i < woken; ++i) workers_[i]->start.OrcOsSemPost();
  jobs.call(jobs.callable, 0);
  OrcJobQueueDrain();

  // On a busy machine a worker may not have been scheduled yet. Its call is withdrawn rather than waited for.
  for (int i = 0; i < woken; ++i)
    if (!workers_[i]->start.TryWait()) workers_[i]->done.OrcOsSemWait();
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
