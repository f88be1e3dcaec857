#include "orcane/decoder/macroblock/row_pipeline.h"

#include <algorithm>

namespace orcane {

OrcRowPipeline::OrcRowPipeline(const OrcSliceContext& slice, std::span<OrcParsedRow> ring, OrcSimd level)
    : slice_(slice),
      deblock_(*slice.input.deblock),
      ring_(ring),
      deblockingIsUndecided_(slice.input.qpThreshold > 0 && !slice.input.header->IsReference()),
      reconCtx_(slice, level),
      readyEnd_(slice.input.header->firstMbAddr) {}

// Intra prediction reads the row above unfiltered, so deblocking stays one row behind.
void OrcRowPipeline::FinishRow(const OrcParsedRow& row) {
  reconCtx_.Reconstruct(row);
  if (deblockingIsUndecided_) return;
  OrcDeblockSetRowState(deblock_, readyEnd_, row.firstMb);
  readyEnd_ = row.firstMb;
  OrcDeblockPictureWorker(deblock_);
}

// One row goes through all the stages while it is in the cache.
void OrcRowPipeline::RunAlone(OrcRowParser& parser) {
  for (bool more = true; more;) {
    more = parser.ParseRow(ring_[0]);
    FinishRow(ring_[0]);
  }
}

// For the thread that has set `state_.parsing`.
void OrcRowPipeline::ParseNextRow(OrcRowParser& parser, Lock& lock, bool wakeOther) {
  lock.unlock();
  if (wakeOther) advanced_.notify_all();
  const bool more = parser.ParseRow(ring_[state_.parsedRows % ring_.size()]);
  lock.lock();
  state_.sliceEnded = !more;
  ++state_.parsedRows;
}

// Waking a thread costs about as much as a row, so each side wakes the other only for several of them; in a ring of
// fewer than four, for the first row, or a reconstructor that waits for it would never wake.
void OrcRowPipeline::ParseAhead(OrcRowParser& parser) {
  const size_t wakeAt = std::max<size_t>(ring_.size() / 4, 1);
  Lock lock(mutex_);
  for (;;) {
    advanced_.wait(lock,
                   [this] { return state_.sliceEnded || (!state_.parsing && WaitingRows() <= ring_.size() / 2); });
    if (state_.sliceEnded) break;
    state_.parsing = true;
    while (!state_.sliceEnded && WaitingRows() < ring_.size()) ParseNextRow(parser, lock, WaitingRows() == wakeAt);
    state_.parsing = false;
  }
  lock.unlock();
  advanced_.notify_all();
}

// It parses too whenever it would otherwise wait for a thread that is not at work.
void OrcRowPipeline::FinishRows(OrcRowParser& parser) {
  Lock lock(mutex_);
  while (!state_.sliceEnded || WaitingRows() > 0) {
    if (WaitingRows() == 0 && state_.parsing) {
      advanced_.wait(lock);
      continue;
    }
    const bool parsesItself = WaitingRows() == 0;
    if (parsesItself) {
      state_.parsing = true;
      ParseNextRow(parser, lock, false);
      state_.parsing = false;
    }
    const bool wakeOther = !state_.parsing && (parsesItself || WaitingRows() == ring_.size() / 2);
    lock.unlock();
    if (wakeOther) advanced_.notify_all();
    FinishRow(ring_[state_.reconRows % ring_.size()]);
    lock.lock();
    ++state_.reconRows;
  }
}

// The mean starts out with one macroblock just below the threshold, so that a slice of skips is not filtered.
void OrcRowPipeline::OrcDecSliceDeblockByQp(const OrcRowParser& parser) const {
  const uint32_t threshold = slice_.input.qpThreshold;
  const uint32_t meanQp = (threshold * 63 / 64 + parser.qpSum) / (1 + parser.codedMbs);
  if (meanQp < threshold) deblock_.slices[slice_.input.sliceIndex].disableIdc = 1;
}

// What each thread of the pool runs: the caller finishes rows, the other parses them.
void OrcRowPipeline::OrcDecRowWorker(OrcRowParser& parser, std::thread::id caller) {
  std::this_thread::get_id() == caller ? FinishRows(parser) : ParseAhead(parser);
}

void OrcRowPipeline::OrcDecRunRowWorkers(OrcRowParser& parser) {
  OrcPool* const pool = slice_.input.rowPool;
  if (pool && ring_.size() > 1) {
    const std::thread::id caller = std::this_thread::get_id();
    pool->OrcPoolRun([&] { OrcDecRowWorker(parser, caller); });
  } else {
    RunAlone(parser);
  }
  result_ = parser.result;
  if (deblockingIsUndecided_) OrcDecSliceDeblockByQp(parser);
  OrcDeblockSetRowState(deblock_, readyEnd_, result_.endMb);
  OrcDeblockPictureWorker(deblock_);
}

}  // namespace orcane
