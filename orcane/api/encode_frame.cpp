// The ring of workers: one picture goes in and one comes out at each call.

#include <algorithm>

#include "orcane/api/encoder_passes.h"
#include "orcane/api/encoder_state.h"

namespace orcane {
namespace {

using WorkerState = OrcEncodeWorker::State;

void OrcApiFrameStatsUpdate(OrcEncoderRun& run, std::span<const OrcEncSliceJobRecord> slices) {
  const OrcEncStream& stream = run.core.stream;
  if (!stream.stacked) return;
  // The slices are taken to be shared out evenly, in order: with two sub-pictures and 8 slices,
  // the first 4 count for the first and the rest for the second.
  const size_t inFirst = slices.size() / stream.SubPictureCount();
  for (size_t i = 0; i < slices.size(); ++i) run.subPictureBytes[i < inFirst ? 0 : 1] += slices[i].nalBytes;
}

// What predicts from a picture that the caller never got is of no use to it.
void TrackLoss(OrcEncoderRun& run, OrcEncFrameInfo& frame) {
  // An IDR picture refers to nothing before it, so it ends an earlier loss. This comes first so
  // that an IDR that itself fails starts a new one below.
  if (frame.record.isIdr) run.referenceLoss = OrcOk;
  if (run.referenceLoss != OrcOk) {
    frame.status = run.referenceLoss;
  } else if (frame.status != OrcOk && frame.record.isReference) {
    // From here on each picture up to the next IDR gets this status, even if it was coded well. A
    // lost picture that is no reference affects nothing but itself.
    run.referenceLoss = frame.status;
    run.core.frameStore.RequestIdr();
  }
}

void Account(OrcEncoder& encoder, const OrcEncFrameInfo& frame) {
  const OrcEncoderSettings& settings = encoder.run->Settings();
  const OrcEncOutputRecord& record = frame.record;
  if (!encoder.lookahead) return encoder.run->core.CommitToBuffer(record);

  OrcRcModel& log = encoder.lookahead->rateLog;
  log.fPlanned_ = settings.analysisOnly;
  // A plan step produces no coded bytes, so it is logged under the next log entry and never
  // reaches the buffer model.
  if (frame.outcome == OrcEncOutcome::kPlanStep) {
    return OrcApiAccountPlannedFrame(encoder, log.numFramesLogged_, record.duration);
  }
  if (settings.lumaPsnr && frame.outcome == OrcEncOutcome::kCoded) {
    // A frame beyond the log is not planned.
    (void)OrcApiSetFrameValue(log, record.frameNumber, record.lumaPsnr);
    (void)OrcApiSetFrameByte(log, record.frameNumber, record.isIdr);
  }
  encoder.run->core.CommitToBuffer(record);
  OrcEncLookaheadLogFrame(*encoder.lookahead, record);
}

// Accounts for the worker's picture and writes its output. The earlier pictures are finished.
void Finish(OrcEncoder& encoder, OrcEncodeWorker& worker) {
  // The frame and the state may still be changing until the worker is done, so nothing is read
  // before this.
  worker.Await();
  // Makes a second call harmless: FinishAll may have finished a picture that Collect comes to
  // later.
  if (worker.state != WorkerState::kCoded) return;
  OrcEncoderRun& run = *encoder.run;
  OrcEncFrameInfo& frame = worker.frame;
  run.core.Finish(frame);
  // The buffer is reused, and bytes of an earlier picture must not pass for this one's.
  worker.output.size = 0;
  if (frame.outcome == OrcEncOutcome::kCoded && frame.status == OrcOk) {
    frame.status = OrcApiPackNals(encoder, worker);
    OrcApiFrameStatsUpdate(run, frame.coder.Slices());
  }
  // Comes after packing, which can fail too and then counts as a loss like any other.
  TrackLoss(run, frame);
  if (frame.status == OrcOk) Account(encoder, frame);
  worker.state = WorkerState::kFinished;
}

void FinishAll(OrcEncoder& encoder) {
  OrcEncoderRun& run = *encoder.run;
  const size_t count = run.workers.size();
  // Starts at nextWorker, which holds the oldest picture, because Finish relies on the earlier
  // ones being finished. With 4 workers and nextWorker at 2 the order is 2, 3, 0, 1.
  for (size_t i = 0; i < count; ++i) Finish(encoder, *run.workers[(run.nextWorker + i) % count]);
}

void BeginNextPicture(OrcEncoder& encoder, OrcEncodeWorker& worker, const OrcEncFrameOptions& options,
                      OrcNalFormat format) {
  OrcEncCore& core = encoder.run->core;
  // With nothing to code the worker stays idle, and Collect then returns OrcOk without a record.
  if (!core.Select(worker.frame, options)) return;
  worker.format = format;

  // Rows that others may have read cannot be coded again, so a picture that may need it is coded alone.
  const bool inParallel = core.stream.settings.frameThreads && worker.frame.CodesInOnePass();
  if (!inParallel) FinishAll(encoder);
  core.Begin(worker.frame);
  if (inParallel) return worker.Dispatch();
  core.Code(worker.frame);
  // Set here because this picture was coded on the calling thread. Without it Finish would pass
  // the picture over.
  worker.state = WorkerState::kCoded;
}

OrcStatus Collect(OrcEncoder& encoder, OrcEncodeWorker& worker, OrcEncodeResult& result) {
  Finish(encoder, worker);
  // Frees the worker on each path below, failures included. An idle worker had no picture, so the
  // result stays empty.
  if (std::exchange(worker.state, WorkerState::kIdle) == WorkerState::kIdle) return OrcOk;
  OrcEncFrameInfo& frame = worker.frame;
  // Done for lost pictures as well, before the status is looked at.
  encoder.run->core.Release(frame);
  if (frame.status != OrcOk) {
    result.lost = true;
    result.lostFrameNumber = frame.record.frameNumber;
    return frame.status;
  }

  result.planStep = frame.outcome == OrcEncOutcome::kPlanStep;
  if (result.planStep) return OrcOk;
  // The encoder takes over the bytes, so result.data outlasts the worker's next picture. It holds
  // until another picture is collected.
  std::swap(encoder.output, worker.output);
  encoder.record = frame.record;
  result.record = &encoder.record;
  result.data = encoder.output.Data();
  result.reconstruction = frame.job.picture->planes.Frame();
  return OrcOk;
}

}  // namespace

// Without frame threads a picture is coded and returned in the same call. With them the worker
// whose turn it is first gives up its old picture and then takes a new one, so with 3 workers a
// picture comes out three calls after it went in.
OrcStatus OrcApiAdvanceCoding(OrcEncoder& encoder, const OrcEncFrameOptions& options, OrcNalFormat format,
                              OrcEncodeResult& result) {
  OrcEncoderRun& run = *encoder.run;
  OrcEncodeWorker& worker = *run.workers[run.nextWorker];
  if (!run.Settings().frameThreads) {
    BeginNextPicture(encoder, worker, options, format);
    return Collect(encoder, worker, result);
  }
  const OrcStatus status = Collect(encoder, worker, result);
  // Goes ahead even if the collected picture failed. The status returned is that of the old
  // picture, not of the one begun here.
  BeginNextPicture(encoder, worker, options, format);
  // Moves on only now, because FinishAll inside BeginNextPicture counts from this worker.
  run.nextWorker = (run.nextWorker + 1) % run.workers.size();
  return status;
}

OrcEncFrameOptions OrcApiFrameOptions(const OrcEncoder& encoder, const OrcEncodeFrameRequest* request,
                                      const OrcInputPicture* input) {
  // Draining starts when there is no input and the pre-analyzer has handed on all it held. Until
  // then a call without input still works through analysed pictures.
  return {.slices = request ? request->slices : OrcSliceOptions{},
          .eventFlags = request ? request->eventFlags : 0,
          .draining = !input && !OrcPreAnalyzerHasPending(*encoder.run->preAnalyzer)};
}

// A picture can wait in the pre-analyzer, in the frame store or with a worker. A finished one
// counts until Collect has made its worker idle.
bool OrcApiHasPending(const OrcEncoder& encoder) {
  const OrcEncoderRun& run = *encoder.run;
  const auto isBusy = [](const std::unique_ptr<OrcEncodeWorker>& worker) {
    return worker->state != WorkerState::kIdle;
  };
  return OrcPreAnalyzerHasPending(*run.preAnalyzer) || run.core.frameStore.HasPending() ||
         std::any_of(run.workers.begin(), run.workers.end(), isBusy);
}

OrcStatus OrcApiEncodeFrame(OrcEncoder& encoder, OrcEncodeFrameRequest* request, const OrcInputPicture* input,
                            OrcNalFormat format, OrcEncodeResult& result, bool auxiliary) noexcept {
  result = {};
  if (!encoder.run) return OrcErrState;
  const OrcStatus status = CatchNoMemory([&] {
    if (!OrcApiIsFrameFormat(format)) return OrcErrBadData;
    OrcReleasedPictures released;
    ORC_TRY(OrcApiSubmitInput(encoder, request, input, auxiliary, result, released));
    // A dropped input ends the call here, so no worker advances and no earlier picture comes out.
    if (result.dropped) return OrcOk;
    ORC_TRY(OrcApiStoreReleased(encoder, released));
    return OrcApiAdvanceCoding(encoder, OrcApiFrameOptions(encoder, request, input), format, result);
  });
  // Worked out after a failure too, so the caller knows whether to go on calling for the pictures
  // that remain.
  result.morePending = OrcApiHasPending(encoder);
  return status;
}

}  // namespace orcane
