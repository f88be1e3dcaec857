/*
 * Takes each picture from the frame store through QP choice, coding and accounting. Select raises
 * the use counts of a picture and its references and settles its outcome, Begin has rate control
 * prepare it, and Code repeats passes until the retry object wants no more. Finish reports the
 * size and fills the record, CommitToBuffer updates the buffer model, and Release lowers the use
 * counts again. A picture whose outcome is not kCoded takes the same steps, but skips the coding
 * and its accounting.
 */
#include "orcane/encoder/core.h"

#include <algorithm>

namespace orcane {
namespace {

constexpr uint32_t kOwnBucketLength = 4;

void ChangeUseCounts(const OrcEncPictureJob& job, int change) {
  job.picture->useCount += change;
  job.lists.ForEachPicture([=](OrcEncoderPicture& reference) { reference.useCount += change; });
}

// Few of the pool's pictures are references at one time. Handing the half-sample planes on from one that no longer is
// saves most of their memory, and keeps them in the cache.
void InheritRefPlanes(OrcEncoderPicture& heir, const OrcPicturePool<OrcEncoderPicture, OrcSimd>& pool) {
  // Select must raise the use counts first: that keeps the heir and its own references from being
  // taken for donors. The search goes on until the heir has planes or the pool is through.
  for (int index = 0; index < pool.Count() && !heir.refPlanes.created; ++index) {
    OrcEncoderPicture& other = *pool.OrcPicPoolGetByIndex(index);
    if (other.useCount == 0 && !other.IsReference()) OrcSubpelRefTakeBuffers(heir.refPlanes, other.refPlanes);
  }
}

}  // namespace

// Members are initialised in the order of their declaration, so `stream` must stay declared ahead
// of the frame store, rate control and refresh_, which are built from it.
OrcEncCore::OrcEncCore(const OrcEncoderSettings& settings)
    : stream(settings),
      frameStore(stream.sets.sps, stream.sets.ActivePps(), settings),
      rateControl(stream.settings),
      refresh_(settings.refreshMode, stream.slices, stream.MbWidth(), settings.sizeGuard) {
  if (settings.sizeGuard) sizeGuard.emplace(settings.sizeGuardWindow);
  if (settings.decodeCostControl) {
    OrcLeakyBucketInit(ownBucket_, kOwnBucketLength);
    ownBucket_.enabled = true;
    bucket_ = &ownBucket_;
  }
}

OrcStatus OrcEncCore::OrcEncCoreCreate(int threads) {
  const OrcEncoderSettings& settings = stream.settings;
  ORC_TRY(runner.OrcJobRunnerCreate(threads));
  ORC_TRY(rateControl.Init());

  // The pool grows when more are needed.
  const int pictures = settings.lookaheadDepth + settings.extraHistory + 2 * settings.bPictures +
                       stream.sets.sps.num_ref_frames + (settings.pipelineDepth ? settings.pipelineDepth : threads);
  // A pipelineDepth of 0 counts as one picture per thread. With a lookahead of 10, no extra
  // history, 2 B pictures, 3 reference frames and 4 threads, that gives 10 + 0 + 4 + 3 + 4 = 21
  // pictures.
  return pool.OrcPicPoolCreate(std::min(pictures, kMaxPoolPictures), settings.width, settings.codedHeight,
                               settings.simd);
}

// Replaces the bucket even with null, which puts ownBucket_ out of use. Select passes these
// pointers on in each picture's limits, so this belongs before the first Select.
void OrcEncCore::UsePlanning(const OrcEncPlanning& planning) {
  plan_ = planning.plan;
  bucket_ = planning.bucket;
  rateControl.UseBuffer(planning.buffer);
}

bool OrcEncCore::Select(OrcEncFrameInfo& frame, const OrcEncFrameOptions& options) {
  // Kept even when no picture is ready; Begin gives them to the next P picture that is coded.
  pendingEventFlags_ |= options.eventFlags;
  const std::optional<OrcEncSelection> selection = frameStore.OrcFrameStoreSelectNext(options.draining);
  if (!selection) return false;

  OrcEncPictureJob& job = frame.job = {*selection, options.slices};
  if (!stream.settings.recvSliceList) job.options.received = {};
  if (!stream.settings.skipSliceList) job.options.skipped = {};
  if (!stream.settings.dupeSliceList) job.options.duplicated = {};
  ChangeUseCounts(job, +1);
  if (job.picture->isReference) InheritRefPlanes(*job.picture, pool);

  frame.outcome = OutcomeOf(*job.picture);
  frame.status = OrcOk;
  const OrcEncLimits limits = {rateControl.Buffer(), bucket_, rateControl.Lookahead(),
                               sizeGuard ? &*sizeGuard : nullptr, plan_};
  frame.retry.emplace(stream.settings, limits, job);
  return true;
}

void OrcEncCore::Begin(OrcEncFrameInfo& frame) {
  if (frame.outcome != OrcEncOutcome::kCoded) return;
  OrcEncPictureJob& job = frame.job;
  // Read before Advance, so that this picture gets the current position and the next one the new.
  // Only P pictures move it on.
  for (int slice = 0; slice < stream.SliceCount(); ++slice) job.refreshMbs[slice] = refresh_.ForcedMbs(slice);
  if (job.picture->Type() == kSliceP) {
    refresh_.Advance();
    job.picture->eventFlags = static_cast<uint8_t>(std::exchange(pendingEventFlags_, 0));
  }
  rateControl.OrcEncRcBeforePicture(job, plan_);
  frame.retry->BeforeFirstPass();
}

void OrcEncCore::Code(OrcEncFrameInfo& frame) {
  if (frame.outcome == OrcEncOutcome::kCoded) frame.status = OrcEncPictureSlices(frame);
  // A picture that is not coded publishes its rows too, or whoever waits for them would never go
  // on.
  frame.job.picture->progress.Publish(kAllRows);
}

// Makes its single pass without looking at the outcome, so the caller must first ask
// CodesInOnePass.
void OrcEncCodeRows(OrcEncFrameInfo& frame) {
  frame.status = frame.coder.CodeRows(frame.job);

  // Also after a failure: other workers are waiting.
  frame.job.picture->progress.Publish(kAllRows);
}

void OrcEncCore::Finish(OrcEncFrameInfo& frame) {
  const OrcEncoderPicture& picture = *frame.job.picture;
  // Every outcome gets a record, but the size is filled in only after a successful coding.
  OrcEncOutputRecord& record = frame.record = RecordOf(picture);
  if (frame.outcome != OrcEncOutcome::kCoded || frame.status != OrcOk) return;

  const OrcEncPassSize& size = frame.coder.Size();
  frame.retry->AfterLastPass(size);
  rateControl.OrcEncRcAfterPicture(picture, size.bits, size.residualBits);
  record.sizeInBits = size.bits;
  if (stream.settings.statisticsMode != 0) {
    OrcPicPsnrStats(statistics, picture.Type(), size.bits, frame.coder.Psnr());
    record.psnr = frame.coder.Psnr().Picture();
  }
  if (plan_ && stream.settings.lumaPsnr) record.lumaPsnr = frame.coder.Psnr().luma;
}

void OrcEncCore::CommitToBuffer(const OrcEncOutputRecord& record) {
  OrcRcCpbModel* buffer = rateControl.Buffer();
  if (!buffer) return;
  const bool startsSegment = record.isIdr || record.isPartialSync;
  OrcRcCpbUpdate(*buffer, record.sizeInBits, OrcRcCpbFrameTicks(*buffer, record.frameRate), startsSegment);
}

// Undoes the count of Select through the same job, so it must run once for each successful Select,
// with the job's lists unchanged.
void OrcEncCore::Release(OrcEncFrameInfo& frame) { ChangeUseCounts(frame.job, -1); }

OrcEncOutcome OrcEncCore::OutcomeOf(const OrcEncoderPicture& picture) const {
  if (picture.fSkipEncoding) return OrcEncOutcome::kPlanStep;
  return stream.settings.analysisOnly ? OrcEncOutcome::kAnalysed : OrcEncOutcome::kCoded;
}

OrcStatus OrcEncCore::OrcEncPictureSlices(OrcEncFrameInfo& frame) {
  ORC_TRY(frame.coder.Start(frame.job, runner, frame.retry->HasChecks()));
  // At least one pass runs, and the size it came to decides on the next. An error returns at once,
  // without the coder's Finish, and Code stores it in frame.status.
  do {
    ORC_TRY(frame.coder.CodePass(frame.job, runner));
  } while (frame.retry->WantsAnotherPass(frame.coder.Size()));
  frame.coder.Finish(frame.job, runner);
  return OrcOk;
}

OrcEncOutputRecord OrcEncCore::RecordOf(const OrcEncoderPicture& picture) const {
  const bool ordinaryIntra = picture.Type() == kSliceI && !picture.gopIdr && !picture.iVariant;
  return {.eventFlags = picture.eventFlags,
          .sliceType = static_cast<uint8_t>(picture.sliceType),
          .isIdr = picture.isIdr,
          .isSync = picture.gopIdr,
          .isPartialSync = ordinaryIntra && picture.isReference,
          .isReference = picture.isReference,
          .earlierDisplayTimes = !picture.isIdr && picture.isReference && stream.settings.bPictures != 0,
          .rateControlQp = static_cast<int8_t>(picture.qp),
          .qp = static_cast<int8_t>(picture.qp),
          .motionMeasure = picture.preMbStats.complexityRoot_,
          .temporalMeasure = picture.preMbStats.temporalMeasure_,
          .spatialMeasure = picture.preMbStats.weightedDevRoot_,
          .duration = picture.duration,
          .presentationTime = picture.timeValue,
          .frameNumber = picture.displayOdrIdx,
          .frameRate = picture.frameRate,
          .bitRate = picture.bitRate,
          .pictureNumber = static_cast<uint32_t>(picture.poc),
          .skipPercent = static_cast<uint16_t>(OrcMbAnalysisSkipPercent(picture.mbAnalysisMap)),
          .intraPercent = static_cast<uint16_t>(OrcMbAnalysisIntraPercent(picture.mbAnalysisMap))};
}

}  // namespace orcane
