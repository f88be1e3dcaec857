/*
 * Builds encoders, frees them and answers questions about them. Creation settles the encoder's own
 * copy of the settings, makes the lookahead where one is wanted, and then builds a run: the core
 * first, since the workers and the pre-analyzer take parts of it. A handle has no run after a
 * failed rebuild, so the functions that read the core test for one and answer zero, false or an
 * error. The pictures that all stages can hold at once are checked against the pool before an
 * encoder is handed out.
 */
#include "orcane/api/encoder.h"

#include <algorithm>

#include "orcane/api/encoder_state.h"
#include "orcane/api/levels.h"
#include "orcane/api/settings.h"
#include "orcane/common/transform_tables.h"
#include "orcane/encoder/settle_settings.h"
#include "orcane/os/cpu.h"

namespace orcane {
namespace {

constexpr uint8_t kConstantQualityQp = 21;
constexpr int kOutputBytesPerPixel = 3;  // twice a 4:2:0 picture

// Frame workers overlap only as far as their vectors keep out of each other's rows.
void LimitVerticalReach(OrcEncoderSettings& settings) {
  // The rows that fall to each worker, at least 1: a coded height of 1088 with 4 workers gives
  // 272.
  const uint32_t share = std::max(settings.codedHeight / settings.workerCount, 1);
  if (share >= settings.maxVerticalMv) return;
  settings.maxVerticalMv = share;
  if (settings.searchRange + settings.searchMargin > share) {
    // The search range and its margin together must fit the share: with a share of 136 and a
    // margin of 16 the range becomes 120. The comparison comes first because the unsigned
    // subtraction would wrap for a margin larger than the share.
    settings.searchRange = share > settings.searchMargin ? share - settings.searchMargin : 1;
  }
}

OrcStatus CreateWorkers(OrcEncoderRun& run, int threads) {
  const OrcEncoderSettings& settings = run.Settings();
  // Without frame threads a single worker, which gets no thread, holds the frame, and its coder
  // has all the threads. With them each worker's coder has just one, as the workers themselves run
  // in parallel.
  for (int i = 0; i < (settings.frameThreads ? settings.workerCount : 1); ++i) {
    OrcEncodeWorker& worker = *run.workers.emplace_back(std::make_unique<OrcEncodeWorker>(run.core.stream));
    ORC_TRY(worker.frame.coder.Init(settings.frameThreads ? 1 : threads));
    if (settings.frameThreads) ORC_TRY(worker.StartThread());
  }
  return OrcOk;
}

// Those under analysis, those waiting to be coded, the references, and for each worker its picture and the reference
// that has made way for it.
int MostPicturesInUse(const OrcEncoderRun& run) {
  const OrcEncoderSettings& settings = run.Settings();
  const int perFrame = settings.fieldCoding ? 2 : 1;
  const int references = perFrame * run.core.stream.sets.sps.num_ref_frames;
  const int inWorkers = (1 + perFrame) * static_cast<int>(run.workers.size());
  // With frames, 2 B pictures, 4 references and 3 workers this is 2 * (2 + 1) + 4 + 2 * 3 = 16, on
  // top of what the pre-analyzer holds.
  return OrcPreAnalyzerMaxHeld(*run.preAnalyzer) + 2 * (settings.bPictures + perFrame) + references + inWorkers;
}

// What a later pass may add to that: longer runs of B pictures, or threads in place of workers and the reverse.
int PicturesForLaterPasses(const OrcEncoderRun& run) {
  const OrcEncoderSettings& settings = run.Settings();
  const int perFrame = settings.fieldCoding ? 2 : 1;
  int pictures = 0;
  if (settings.gopAnalysis == 1) {
    pictures += 3 * std::max(perFrame * kOrcAnalysedRunOfBFrames - settings.bPictures, 0) + perFrame;
  }
  if (settings.frameThreadsRequested) {
    // The same bound as the largest default of OrcApiEncoderThreadCount.
    pictures += std::min(OrcOsProcessorCount() + 1, kOrcMaxSlices);
    // MostPicturesInUse has counted a single worker in this case, so the pictures of a full set
    // are added.
    if (!settings.frameThreads) pictures += (1 + perFrame) * settings.workerCount;
  }
  return pictures;
}

// pic_init_qp_minus26 and pic_init_qs_minus26 (H.264 7.4.2.2), for 8-bit samples.
OrcStatus SetPpsQp(OrcEncoder& encoder, int id, int OrcPps::*field, int value) {
  // Adding 26 to an allowed value gives a QP from 0 to kOrcMaxQp.
  if (!encoder.run || value < -26 || value > kOrcMaxQp - 26) return OrcErrParam;
  OrcEncParameterSets& sets = encoder.run->core.stream.sets;
  if (id < 0 || id >= sets.ppsCount) return OrcErrParam;
  sets.ppsRecords[static_cast<size_t>(id)].*field = value;
  return OrcOk;
}

}  // namespace

bool OrcApiSettleLevel(OrcEncoderSettings& settings) {
  // The order matters: the references can raise the level just derived, and conforming must see
  // the final one.
  OrcApiDeriveSpsLevel(settings);
  OrcEncRaiseLevelForReferences(settings);
  return OrcApiConformToLevel(settings);
}

OrcStatus OrcApiEncoderCreateCore(OrcEncoder& encoder) {
  // The old run goes first, which ends its workers, and the new one is moved in only when
  // complete. A failure in between therefore leaves the encoder without a run.
  encoder.run.reset();
  OrcEncoderSettings& settings = encoder.settings;
  if (settings.simd == OrcSimd::kPortable) settings.fastMbPath = false;  // It has only SSE2 kernels.
  ORC_TRY(OrcEncSettleSettings(settings));
  // Must come before the run is made, which takes the settings as they are then.
  if (settings.frameThreads) LimitVerticalReach(settings);

  const int threads = OrcApiEncoderThreadCount(settings);
  auto run = std::make_unique<OrcEncoderRun>(settings);
  OrcEncCore& core = run->core;
  ORC_TRY(core.OrcEncCoreCreate(threads));
  if (OrcEncLookahead* lookahead = encoder.lookahead.get()) {
    // These pointers lead into the lookahead, which belongs to the encoder and stays when a run is
    // replaced.
    core.UsePlanning({&lookahead->plan, lookahead->buffer.get(), lookahead->bucket.get()});
  }
  ORC_TRY(CreateWorkers(*run, threads));
  ORC_TRY(OrcPreAnalyzerCreate(run->preAnalyzer, core.stream.settings, core.runner, core.rateControl.Lookahead()));
  // Counts the workers and asks the pre-analyzer, so it has to wait until both exist.
  if (MostPicturesInUse(*run) > kMaxPoolPictures) return OrcErrParam;
  // Moves only the pointer; the core stays where it is, and the stream reference given to the
  // workers stays valid.
  encoder.run = std::move(run);
  return OrcOk;
}

OrcStatus OrcApiEncoderCreate(uint32_t sourceFrameCount, const OrcEncoderSettings& settings,
                              OrcEncoderHandle& encoder) noexcept {
  encoder.reset();
  return CatchNoMemory([&] {
    // Two copies: settings is changed below and while encoding, whereas savedSettings takes over
    // just the SIMD level here and otherwise keeps the caller's values.
    OrcEncoderHandle created(new OrcEncoder{settings, settings});
    OrcEncoderSettings& own = created->settings;
    own.simd = created->savedSettings.simd = OrcSimdLevel();
    if (own.presetKind == OrcPresetKind::kConstantQuality) {
      own.qpI = own.qpP = own.qpB = kConstantQualityQp;
      own.mbQpModulation = true;
    }
    OrcApiSettleLevel(own);
    // Must precede the core, which is given the plan if there is a lookahead.
    if (OrcEncLookaheadWanted(own)) ORC_TRY(OrcEncLookaheadCreate(sourceFrameCount, own, created->lookahead));
    ORC_TRY(OrcApiEncoderCreateCore(*created));
    const OrcEncoderRun& run = *created->run;
    // An encoder with a lookahead may be rebuilt for another pass, so it is refused now if a later
    // pass could outgrow the pool.
    if (created->lookahead && MostPicturesInUse(run) + PicturesForLaterPasses(run) > kMaxPoolPictures)
      return OrcErrParam;
    encoder = std::move(created);
    return OrcOk;
  });
}

void OrcApiEncoderDestroy(OrcEncoder* encoder) noexcept { delete encoder; }

int OrcApiEncoderThreadCount(const OrcEncoderSettings& settings) {
  const bool estimates = settings.intraTrialMode == OrcIntraTrialMode::kEstimate ||
                         settings.intraTrialMode == OrcIntraTrialMode::kEstimateWithHint ||
                         settings.searchMode == OrcSearchMode::kPreSearch;
  // A thread count of 0 or less means one thread per processor, and one more unless the modes
  // above estimate: 8 processors give 9 threads, or 8.
  const int wanted = settings.threadCount > 0 ? settings.threadCount : OrcOsProcessorCount() + (estimates ? 0 : 1);

  // The pictures that the threads analyse at once must all fit into the pool.
  return std::min(wanted, kOrcMaxSlices);
}

// Assigns a fresh request that carries over two members. The new value is complete before the old
// one is overwritten, so reading the old members there is well defined.
OrcStatus OrcApiRateSettingsInit(OrcEncodeFrameRequest* request) {
  if (!request) return OrcErrParam;
  *request = {.forceKeyFrame = request->forceKeyFrame, .eventFlags = request->eventFlags};
  return OrcOk;
}

OrcStatus OrcApiGetProperty(const OrcEncOutputRecord& record, OrcRecordProperty property, int32_t& value) {
  // Stores the field as 32 bits whatever its type, so a value outside that range is not preserved.
  const auto answer = [&value](auto field) {
    value = static_cast<int32_t>(field);
    return OrcOk;
  };
  switch (property) {
    // clang-format off
    case OrcRecordProperty::kPictureNumber:       return answer(record.pictureNumber);
    case OrcRecordProperty::kIsIdr:               return answer(record.isIdr);
    case OrcRecordProperty::kIsSync:              return answer(record.isSync);
    case OrcRecordProperty::kIsPartialSync:       return answer(record.isPartialSync);
    case OrcRecordProperty::kIsDroppable:         return answer(!record.isReference);
    case OrcRecordProperty::kEarlierDisplayTimes: return answer(record.earlierDisplayTimes);
    case OrcRecordProperty::kDuration:            return answer(record.duration);
    case OrcRecordProperty::kPresentationTime:    return answer(record.presentationTime);
    case OrcRecordProperty::kSizeInBits:          return answer(record.sizeInBits);
    case OrcRecordProperty::kRateControlQp:       return answer(record.rateControlQp);
    case OrcRecordProperty::kQp:                  return answer(record.qp);
    case OrcRecordProperty::kMotionMeasure:       return answer(record.motionMeasure);
    case OrcRecordProperty::kFrameNumber:         return answer(record.frameNumber);
    case OrcRecordProperty::kEventFlags:          return answer(record.eventFlags);
    case OrcRecordProperty::kSliceType:           return answer(record.sliceType);
      // clang-format on
  }
  // Reached for a number without an enumerator, such as 13; value is then left as it was.
  return OrcErrParam;
}

std::span<const uint8_t> OrcApiExportedPictures(const OrcEncoder& encoder) {
  // The buffer may be larger than what the last call wrote, so just the filled part is shown.
  return encoder.exported.span().first(encoder.exportedBytes);
}

OrcPsnrStatistics OrcApiPsnrStatistics(const OrcEncoder& encoder) {
  return encoder.run ? encoder.run->core.statistics : OrcPsnrStatistics{};
}

int OrcApiCoreStatCount(const OrcEncoder& encoder) {
  return encoder.run ? encoder.run->core.stream.SubPictureCount() : 0;
}

uint32_t OrcApiCoreStat(const OrcEncoder& encoder, int index) {
  // Without a run the count is 0 and no index passes, which keeps the null run from being read.
  return index >= 0 && index < OrcApiCoreStatCount(encoder) ? encoder.run->subPictureBytes[index] : 0;
}

OrcDitherControlTag OrcApiDitherFlags(const OrcEncoder& encoder) { return encoder.ditherFlags; }

size_t OrcApiGetOutputSizeA(const OrcEncoder& encoder) {
  // Multiplied as size_t, so the product is not cut to an int: an area of 2073600 pixels gives
  // 6220800 bytes.
  return size_t{kOutputBytesPerPixel} * static_cast<size_t>(OrcApiArea(encoder.settings));
}

size_t OrcApiGetOutputSizeB(const OrcEncoder&) { return sizeof(OrcEncOutputRecord); }

OrcEncOutputRecord* OrcApiAllocOutputInfo() noexcept {
  void* block = OrcMemCalloc16(sizeof(OrcEncOutputRecord));
  // The record is constructed in the aligned block, so it must be released through
  // OrcApiFreeOutputInfo, not with delete.
  return block ? new (block) OrcEncOutputRecord : nullptr;
}

void OrcApiFreeOutputInfo(OrcEncOutputRecord* record) noexcept { OrcMemFree16(record, sizeof *record); }

bool OrcApiCoreFlagA(const OrcEncoder* encoder) {
  return encoder && encoder->run && encoder->run->Settings().frameThreads;
}

bool OrcApiCoreFlagB(const OrcEncoder* encoder) {
  return encoder && encoder->run && encoder->run->Settings().transform8x8;
}

OrcStatus OrcApiSetPpsByte(OrcEncoder& encoder, int id, int8_t value) {
  return SetPpsQp(encoder, id, &OrcPps::pic_init_qp_minus26, value);
}

OrcStatus OrcApiSetPpsWord(OrcEncoder& encoder, int id, int16_t value) {
  return SetPpsQp(encoder, id, &OrcPps::pic_init_qs_minus26, value);
}

uint8_t OrcApiCoreWord(const OrcEncoder& encoder) { return encoder.settings.lumaPsnr; }

}  // namespace orcane
