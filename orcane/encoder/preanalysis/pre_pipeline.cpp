/*
 * Batches pictures, filters and analyses a batch in parallel, and gives the pictures back one per
 * call in input order. Entering a slot fixes a picture's filter settings; once the slots are full,
 * or the stream drains, the slots are linked to their predecessors and both stages run. Analysed
 * slots stand at the front and processed_ counts them, so a new batch starts only when that count
 * is zero.
 */
#include "orcane/encoder/preanalysis/pre_pipeline.h"

#include <algorithm>

namespace orcane {
namespace {

OrcPreDenoiseParams OrcPreFrameDenoiseParams(const OrcPrePlan& plan, const OrcEncoderSettings& settings,
                                             uint32_t frame) {
  OrcPreDenoiseParams params = {settings.diffusionIterations, settings.blurIterations, settings.blurStrength};
  if (!plan.Covers(frame)) return params;
  OrcPreDenoiseParams& logged = plan.log->denoiseOfFrame_[frame];
  // Recording stores the configured values, and the blur strength may be replaced in the log after
  // the analysis. Passes that apply the plan read them back, but blur with strength 0 until the
  // final one.
  if (plan.Recording()) return logged = params;
  params = logged;
  if (!plan.finalPass) params.blurStrength = 0;
  return params;
}

}  // namespace

void OrcPrePipeline::OrcPrePipelineFree() {
  // The flags must be cleared while the slots still point at the pictures.
  for (const OrcPreStageArgs& slot : slots_) slot.framePtr->inUse = false;
  slots_.clear();
  work_.clear();
  processed_ = 0;
}

OrcStatus OrcPrePipeline::OrcPrePipelineCreate() {
  // There is one work buffer per slot, so job i can use work_[i] without sharing it.
  work_.resize(settings_.pipelineDepth != 0 ? settings_.pipelineDepth : runner_.OrcJobRunnerThreadCount());
  slots_.reserve(work_.size());
  for (OrcPreWork& work : work_) ORC_TRY(OrcPreWorkCreate(work, settings_));
  if (!settings_.frameThreads && !settings_.honourSkipTable) return OrcOk;
  return lastCodedFrame_.OrcPicPlanesCreate(settings_.width, settings_.codedHeight);
}

OrcAnalysedPicture* OrcPrePipeline::OrcPrePipelineClock(OrcAnalysedPicture* picture,
                                                        const OrcAnalysedPicture* newestQueued,
                                                        const OrcPrePlan& plan) {
  if (picture) Enter(*picture, plan);
  // With a depth of 3, two calls return null and the third runs pictures 1 to 3 and returns 1.
  // Calls 4 and 5 return 2 and 3 while 4 and 5 wait, and call 6 runs the next batch.
  if (picture ? slots_.size() < work_.size() : slots_.empty()) return nullptr;
  if (processed_ == 0) OrcPrePipelineRun(newestQueued);

  OrcAnalysedPicture* const oldest = slots_.front().framePtr;
  slots_.erase(slots_.begin());
  --processed_;
  return oldest;
}

void OrcPrePipeline::Enter(OrcAnalysedPicture& picture, const OrcPrePlan& plan) {
  // A skipped picture does not advance the phase, so the coded ones alternate without a gap.
  if (!picture.fSkipEncoding) denoisePhase_ ^= 1;
  slots_.push_back({.framePtr = &picture,
                    .fInitialPass = !plan.Applying(),
                    .denoise = OrcPreFrameDenoiseParams(plan, settings_, picture.displayOdrIdx),
                    .denoisePhase = denoisePhase_});
}

void OrcPrePipeline::LinkEarlierPictures(const OrcAnalysedPicture* newestQueued) {
  const OrcPicturePlanes* previous = newestQueued ? &newestQueued->planes : nullptr;
  const OrcPicturePlanes* lastCoded = hasLastCodedFrame_ ? &lastCodedFrame_ : previous;
  // A skipped picture is never coded, so no worker can be at it.
  if (previous && !newestQueued->fSkipEncoding) previous = lastCoded;

  for (OrcPreStageArgs& slot : slots_) {
    slot.prevFramePtr = previous;
    // If A is coded and B skipped, then C has B as its previous picture but A as its motion
    // reference. The first picture of the stream has neither.
    slot.motionRefPtr = previous ? lastCoded : nullptr;
    previous = &slot.framePtr->planes;
    if (!slot.framePtr->fSkipEncoding) lastCoded = previous;
  }
}

void OrcPrePipeline::OrcPrePipelineRun(const OrcAnalysedPicture* newestQueued) {
  LinkEarlierPictures(newestQueued);
  processed_ = static_cast<int>(slots_.size());
  const auto needsFilters = [this](const OrcPreStageArgs& slot) { return OrcPreStageDenoiseNeeded(slot, settings_); };
  // Filtering is a run of its own because the analysis of a slot also reads the planes of earlier
  // slots, which must be filtered by then. One slot that needs it sends the whole batch through.
  if (std::any_of(slots_.begin(), slots_.end(), needsFilters)) {
    runner_.OrcJobRunnerRun(processed_, [this](int i) { OrcPreStageDenoise(slots_[i], settings_, work_[i]); });
  }
  runner_.OrcJobRunnerRun(processed_, [this](int i) { OrcPreStageAnalyse(slots_[i], settings_, work_[i]); });

  const auto last =
      std::find_if(slots_.rbegin(), slots_.rend(), [](const auto& slot) { return !slot.framePtr->fSkipEncoding; });
  if (lastCodedFrame_.buffer.empty() || last == slots_.rend()) return;
  // The slots of this batch may point at the old copy, so it is overwritten only after their
  // analysis.
  OrcPicCopy(lastCodedFrame_.Frame(), last->framePtr->planes.Frame());
  hasLastCodedFrame_ = true;
}

}  // namespace orcane
