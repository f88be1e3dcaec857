#include "orcane/decoder/macroblock/row_pipeline.h"

namespace orcane {

OrcRowPipeline::OrcRowPipeline(const OrcSliceContext& slice, std::span<OrcParsedRow> ring, OrcSimd level)
    : slice_(slice),
      deblock_(*slice.input.deblock),
      ring_(ring),
      deblockingIsUndecided_(slice.input.qpThreshold > 0 && !slice.input.header->IsReference()),
      reconstructor_(slice, level),
      readyEnd_(slice.input.header->firstMbAddr) {}

// Intra prediction reads the row above unfiltered, so deblocking stays one row behind.
void OrcRowPipeline::Reconstruct(const OrcParsedRow& row) {
  reconstructor_.Reconstruct(row);
  if (deblockingIsUndecided_) return;
  OrcDeblockSetReady(deblock_, readyEnd_, row.firstMb);
  readyEnd_ = row.firstMb;
}

// One row goes through all the stages while it is in the cache.
void OrcRowPipeline::RunAlone(OrcRowParser& parser) {
  for (bool more = true; more;) {
    more = parser.ParseRow(ring_[0]);
    Reconstruct(ring_[0]);
    OrcDeblockPictureWorker(deblock_);
  }
}

// A thread keeps to its stage while it can, because the stage's state is in that thread's cache.
OrcRowPipeline::Stage OrcRowPipeline::OrcDecRowPickStage(Stage previous) const {
  const bool hasWork[kStageCount] = {!sliceEnded_ && parsedRows_ < reconRows_ + ring_.size(), reconRows_ < parsedRows_,
                                     deblockedRows_ < reconRows_};
  for (const Stage stage : {previous, kParse, kReconstruct, kDeblock})
    if (hasWork[stage] && !running_[stage]) return stage;
  return kNone;
}

void OrcRowPipeline::OrcDecRowWorker(OrcRowParser& parser) {
  std::unique_lock lock(mutex_);
  Stage previous = kParse;
  while (!sliceEnded_ || reconRows_ < parsedRows_) {
    const Stage stage = OrcDecRowPickStage(previous);
    if (stage == kNone) {
      advanced_.wait(lock);
      continue;
    }
    running_[stage] = true;
    if (stage == kDeblock) deblockedRows_ = reconRows_;
    if (OrcDecRowPickStage(stage) != kNone) advanced_.notify_one();
    OrcParsedRow& row = ring_[(stage == kParse ? parsedRows_ : reconRows_) % ring_.size()];
    lock.unlock();

    const bool ended = stage == kParse && !parser.ParseRow(row);
    if (stage == kReconstruct) Reconstruct(row);
    if (stage == kDeblock) OrcDeblockPictureWorker(deblock_);

    lock.lock();
    running_[stage] = false;
    sliceEnded_ |= ended;
    parsedRows_ += stage == kParse;
    reconRows_ += stage == kReconstruct;
    previous = stage;
  }
  advanced_.notify_all();
}

// The mean starts out with one macroblock just below the threshold, so that a slice of skips is not filtered.
void OrcRowPipeline::OrcDecSliceDeblockByQp(const OrcRowParser& parser) const {
  const uint32_t threshold = slice_.input.qpThreshold;
  const uint32_t meanQp = (threshold * 63 / 64 + parser.qpSum) / (1 + parser.codedMbs);
  if (meanQp < threshold) deblock_.slices[slice_.input.sliceIndex].disableIdc = 1;
}

void OrcRowPipeline::Run(OrcRowParser& parser) {
  OrcPool* const pool = slice_.input.rowPool;
  if (pool && pool->ThreadCount() > 1) {
    pool->Run([&] { OrcDecRowWorker(parser); });
  } else {
    RunAlone(parser);
  }
  result_ = parser.result;
  if (deblockingIsUndecided_) OrcDecSliceDeblockByQp(parser);
  OrcDeblockSetReady(deblock_, readyEnd_, result_.endMb);
  OrcDeblockPictureWorker(deblock_);
}

}  // namespace orcane
