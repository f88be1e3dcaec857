/*
 * Decodes the slices of a picture on several threads. Creation builds a context per thread, then
 * the job runner and the row pool; after that, Run hands the jobs out to the contexts, and gives a
 * lone slice the row pool as well.
 */
#include "orcane/decoder/thread_set.h"

#include <algorithm>
#include <atomic>

namespace orcane {
namespace {

// One parses, the other reconstructs and deblocks.
constexpr int kMaxRowThreads = 2;

}  // namespace

OrcStatus OrcDecodeThreadSet::OrcDecThreadSetCreate(int threads, int widthInMbs, OrcSimd level) {
  ORC_TRY(OrcDecThreadCtxCreateAll(threads, widthInMbs, level));
  ORC_TRY(jobRunner_.OrcJobRunnerCreate(threads));
  return rowPool_.OrcPoolCreate(std::min(threads, kMaxRowThreads));
}

// A picture of one slice is decoded by the first context alone, which may then have a second thread parse ahead.
OrcStatus OrcDecodeThreadSet::OrcDecThreadCtxCreateAll(int threads, int widthInMbs, OrcSimd level) {
  return CatchNoMemory([&] {
    for (int i = 0; i < threads; ++i) {
      contexts_.push_back(std::make_unique<OrcDecThreadCtx>());
      ORC_TRY(contexts_.back()->decoder.OrcDecThreadCtxCreate(widthInMbs, i == 0 && threads > 1, level));
    }
    return OrcOk;
  });
}

void OrcDecodeThreadSet::Run(std::span<OrcSliceJob> jobs, OrcPicStats* stats) {
  OrcPool* rowPool = jobs.size() == 1 && rowPool_.ThreadCount() > 1 ? &rowPool_ : nullptr;
  const int threads = static_cast<int>(std::min(contexts_.size(), jobs.size()));
  std::atomic<size_t> next = 0;
  jobRunner_.OrcJobRunnerRun(threads, [&](int thread) {
    OrcDecThreadCtx& context = *contexts_[thread];
    OrcPicStatsReset(context.stats);
    // The shared counter gives an index to one thread only, so a job has a single writer, and a
    // thread that finishes early takes more.
    for (size_t index = next++; index < jobs.size(); index = next++) {
      OrcSliceJob& job = jobs[index];
      if (job.result.status != OrcOk) continue;
      job.input.stats = stats ? &context.stats : nullptr;
      job.input.rowPool = rowPool;
      job.result = context.decoder.OrcDecSliceJob(job.input);
    }
  });
  // Contexts from `threads` on were not reset for this picture, so adding them would count an
  // earlier one again.
  for (int thread = 0; stats && thread < threads; ++thread) OrcPicStatsAdd(*stats, contexts_[thread]->stats);
}

}  // namespace orcane
