#include "orcane/os/job_runner.h"

#include <algorithm>

namespace orcane {

OrcStatus OrcJobRunner::Start(int threads) noexcept {
  Stop();
  const OrcStatus status = CatchNoMemory([&] {
    while (ThreadCount() < threads) {
      Worker& worker = *workers_.emplace_back(std::make_unique<Worker>());
      ORC_TRY(worker.thread.Start([this, &worker] { Serve(worker); }));
    }
    return OrcOk;
  });
  if (status != OrcOk) Stop();
  return status;
}

void OrcJobRunner::Stop() {
  quit_ = true;
  for (const auto& worker : workers_) worker->start.Post();
  workers_.clear();
  quit_ = false;
}

void OrcJobRunner::RunJobs(const Jobs& jobs) {
  if (jobs.count <= 0) return;
  jobs_ = jobs;
  next_ = 1;

  const int woken = std::min(jobs.count, ThreadCount()) - 1;
  for (int i = 0; i < woken; ++i) workers_[i]->start.Post();
  jobs.call(jobs.callable, 0);
  DrainQueue();

  // On a busy machine a worker may not have been scheduled yet. Its call is withdrawn rather than waited for.
  for (int i = 0; i < woken; ++i)
    if (!workers_[i]->start.TryWait()) workers_[i]->done.Wait();
}

void OrcJobRunner::DrainQueue() {
  for (int index = next_++; index < jobs_.count; index = next_++) jobs_.call(jobs_.callable, index);
}

void OrcJobRunner::Serve(Worker& worker) {
  for (worker.start.Wait(); !quit_; worker.start.Wait()) {
    DrainQueue();
    worker.done.Post();
  }
}

}  // namespace orcane
