/*
 * Drives the look-ahead. A submitted picture goes through the pipeline, which filters and measures
 * it in batches, and then into the queue, where scene cuts, masking, complexity and frame types
 * are worked out from its neighbours. Queue positions count upward to older pictures: 0 is the
 * current one and negative positions are newer. When a plan is being applied, scene cuts and
 * complexity come from its log. Pictures leave the queue at the end of a submit, after the types
 * have been set.
 */
#include "orcane/encoder/preanalysis/pre_analyzer.h"

#include <algorithm>
#include <array>

#include "orcane/encoder/preanalysis/frame_queue.h"
#include "orcane/encoder/preanalysis/gop_decider.h"
#include "orcane/encoder/preanalysis/lookahead_motion.h"
#include "orcane/encoder/preanalysis/pre_pipeline.h"
#include "orcane/encoder/preanalysis/scene_cut.h"
#include "orcane/encoder/preanalysis/temporal_stats.h"
#include "orcane/encoder/ratecontrol/lookahead_controller.h"

namespace orcane {

// Holds the state of one analyser. The order of the members matters: pipeline_ keeps a reference
// to settings_, which is a copy of the caller's settings and has to be built before it and
// destroyed after it. The runner and the rate controller are borrowed and must outlive this
// object.
struct OrcPreAnalyzer {
  OrcPreAnalyzer(const OrcEncoderSettings& settings, OrcJobRunner& runner, OrcRcLookahead* rateCtl)
      : settings_(settings),
        lookahead_(settings.lookaheadDepth),
        pastLen_(settings.bPictures + settings.extraHistory + 1),
        runner_(runner),
        rateCtl_(rateCtl),
        queue_(settings.bPictures + (settings.fieldCoding ? 2 : 1), lookahead_, settings.extraHistory),
        pipeline_(settings_, runner) {}

  bool LooksAheadAtMotion() const { return settings_.lookaheadMotion != 0 && lookahead_ > 0; }
  bool KeepsTemporalStatistics() const { return LooksAheadAtMotion() && settings_.temporalStatistics != 0; }

  const OrcEncoderSettings settings_;
  const int lookahead_;
  const int pastLen_;  // The current picture and those behind it.
  OrcJobRunner& runner_;
  OrcRcLookahead* const rateCtl_;
  // Starts at -1 so that picture 0 counts as not yet told to the rate controller.
  int64_t lastRateFrame_ = -1;

  OrcPreFrameQueue queue_;
  OrcPrePipeline pipeline_;
  std::unique_ptr<OrcSceneCutDetector> detector_;
  OrcGopDecider gop_;
  OrcBuffer<uint16_t> histCost_;  // In display order, the current picture at pastLen_ - 1.
  OrcBuffer<bool> histCut_;
};

namespace {

constexpr int kMaskingPictures = 7;  // The current one included.
constexpr int kGopAnalysisRange = 16;

OrcStatus OrcPreAnalyzerInit(OrcPreAnalyzer& pre) {
  if (pre.LooksAheadAtMotion()) {
    pre.detector_ = std::make_unique<OrcSceneCutStatsMb>();
  } else {
    pre.detector_ = std::make_unique<OrcSceneCutStats>();
  }
  // The current picture sits at pastLen_ - 1, which leaves room for exactly lookahead_ newer ones
  // after it.
  ORC_TRY(pre.histCost_.AllocateCleared(pre.pastLen_ + pre.lookahead_));
  ORC_TRY(pre.histCut_.AllocateCleared(pre.pastLen_ + pre.lookahead_));
  ORC_TRY(OrcGopDeciderInit(pre.gop_, pre.settings_));
  return pre.pipeline_.OrcPrePipelineCreate();
}

// The motion of the newest picture against the last reference, for the analysis of the GOP structure.
void OrcPreLookaheadMotion(OrcPreAnalyzer& pre, const OrcPrePlan& plan, const OrcGopPictures& pictures) {
  if (pre.settings_.gopAnalysis != 1 || pre.settings_.lookaheadMotion == 0 || plan.Applying()) return;
  if (!pictures.secondNewest) return;
  OrcGopDecider& gop = pre.gop_;
  // The reference is replaced only when the second newest picture is one; otherwise the older copy
  // stays. It is a copy in the decider's own planes, so it does not depend on how long the picture
  // stays in the queue.
  if (OrcGopIsReference(plan, *pictures.secondNewest)) {
    OrcPicCopy(gop.lastReference_.Frame(), pictures.secondNewest->planes.Frame());
    OrcPicPadBorders(gop.lastReference_);
    gop.hasReference_ = true;
  }
  if (!gop.hasReference_) return;
  const OrcMeLookaheadPass pass = {.picture = pictures.newest,
                                   .ref = {&gop.lastReference_},
                                   .rangePel = kGopAnalysisRange,
                                   .simd = pre.settings_.simd};
  OrcMeLookaheadFrame(pre.runner_, pass, gop.motionMap_);
}

void DetectSceneCut(OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture& newest) {
  if (plan.Applying()) {
    // Picture 0 keeps the flag that it came with; the others take theirs from the log.
    if (newest.displayOdrIdx != 0) newest.sceneChange = OrcPrePlanSceneCut(plan, newest.displayOdrIdx);
    return;
  }
  std::array<OrcAnalysedPicture*, OrcSceneCutDetector::kWindowSize> window;
  int count = 0;
  for (; count < std::min<int>(window.size(), pre.lookahead_); ++count) {
    // The window runs from the newest picture to older ones and ends at the first empty position.
    window[count] = pre.queue_.At(pre.queue_.NewestPosition() + count);
    if (!window[count]) break;
  }
  // With fewer than two pictures there is nothing to compare, so just picture 0 starts a scene. A
  // look-ahead depth of 0 or 1 therefore never reaches the detector.
  newest.sceneChange = count >= 2 ? pre.detector_->Detect(std::span(window).first(count)) : newest.displayOdrIdx == 0;
}

void MaskMotion(const OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture& current) {
  const int masking = pre.KeepsTemporalStatistics() ? pre.settings_.motionMasking : 0;
  std::array<const OrcMbAnalysisMap*, kMaskingPictures> maps;
  int count = 0;
  // Takes the current picture first, then newer ones, until seven are found or the queue ends.
  // With masking off the list is empty, but the mask function still runs.
  for (; masking != 0 && count < kMaskingPictures && pre.queue_.At(-count); ++count) {
    maps[count] = &pre.queue_.At(-count)->mbAnalysisMap;
  }
  const bool halve = masking == 2 && plan.Applying() && !OrcPrePlanSceneCut(plan, current.displayOdrIdx);
  OrcPreMbTemporalMask(current.preMbStats, std::span(maps).first(count),
                       {current.planes.width, current.planes.height, halve});
}

// Without the temporal statistics the history stays empty, and the complexity is that of a picture that predicts
// itself at no cost.
OrcPreCostHistory GatherHistory(OrcPreAnalyzer& pre) {
  // These point at the current picture inside the buffers, so older pictures have negative
  // offsets. With a pastLen_ of 4 it has index 3, position 2 goes to index 1 and position -1 to
  // index 4.
  uint16_t* const cost = &pre.histCost_[pre.pastLen_ - 1];
  bool* const cut = &pre.histCut_[pre.pastLen_ - 1];
  OrcPreCostHistory history = {cost, cut};
  if (!pre.KeepsTemporalStatistics()) return history;
  const auto gather = [&](int position) {
    const OrcAnalysedPicture* const picture = pre.queue_.At(position);
    if (!picture) return false;
    cost[-position] = picture->mbAnalysisMap.frameCost_;
    cut[-position] = picture->sceneChange;
    return true;
  };
  while (history.pastCount < pre.pastLen_ && gather(history.pastCount)) ++history.pastCount;
  while (gather(-1 - history.futureCount)) ++history.futureCount;
  // The loop over newer pictures ends only where the queue does. The buffers rely on the queue
  // holding no more than lookahead_ of them.
  return history;
}

// Pictures with more texture are given a stronger blur, for the last pass.
uint16_t OrcPreNoiseStrength(uint32_t texture) {
  constexpr uint32_t kOnset = 364;
  constexpr uint32_t kKnee = 400;
  if (texture < kOnset) return 0;
  // The unsigned subtraction cannot wrap, since textures below the onset have returned already. A
  // texture of 370 gives 6 * 6 / 3 = 12 and 399 gives 35 * 35 / 3 = 408.
  if (texture < kKnee) return OrcPreClampStrength((texture - kOnset) * (texture - kOnset) / 3);
  const uint32_t scale = texture >> 7;
  // At 400 the scale is 3 and the result 400 + 27 = 427, a little above where the square curve
  // ends. The cube then takes over: 1000 gives 1000 + 343 = 1343 before the clamp.
  return OrcPreClampStrength(texture + scale * scale * scale);
}

void LogMeasures(OrcRcModel& log, const OrcEncoderSettings& settings, const OrcAnalysedPicture& picture) {
  const uint32_t frame = picture.displayOdrIdx;
  const OrcPreMbStats& stats = picture.preMbStats;
  // `frame` indexes the log directly, so the caller has to check that the plan covers it.
  log.measureOfFrame_[frame] = std::min(stats.complexityRoot_, kOrcRcMaxMeasure);
  log.intraPctOfFrame_[frame] = picture.sceneChange ? 100 : 0;  // Stands where the pass codes nothing.
  if (!log.measure2OfFrame_.empty()) {
    log.measure2OfFrame_[frame] = std::min(picture.mbAnalysisMap.frameCost_, kOrcRcMaxMeasure);
    log.measure3OfFrame_[frame] = std::min(stats.weightedDevRoot_, kOrcRcMaxMeasure);
  }
  // The pipeline logged the configured filter settings when the picture entered. Only a strength
  // left at 0 with blurring on is replaced here by one derived from the texture.
  if (settings.blurStrength == 0 && settings.blurIterations > 0) {
    log.denoiseOfFrame_[frame].blurStrength = OrcPreNoiseStrength(stats.weightedDevRoot_);
  }
}

void MeasureComplexity(OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture& current) {
  if (plan.Applying()) {
    current.preMbStats.complexityRoot_ = plan.log->measureOfFrame_[plan.Nearest(current.displayOdrIdx)];
    return;
  }
  OrcPreTemporalComplexity(current.preMbStats, GatherHistory(pre), pre.settings_.decodeCostControl);
  if (plan.Covers(current.displayOdrIdx)) LogMeasures(*plan.log, pre.settings_, current);
}

// `newest` has just come into the queue, and `current` to the current position. Either may be null.
void OrcPreLookaheadPass(OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture* newest,
                         OrcAnalysedPicture* current) {
  const OrcPreFrameQueue& queue = pre.queue_;
  // Gathered after the push, so the positions are those of this step. Entries may be null while
  // the queue fills or drains.
  const OrcGopPictures pictures = {queue.PendingAt(1), current, queue.PendingAt(-1),
                                   queue.PendingAt(queue.NewestPosition() + 1), newest};
  if (newest) {
    OrcPreLookaheadMotion(pre, plan, pictures);
    // This has to come before the current picture's complexity, because GatherHistory also reads
    // the scene flags of newer pictures, the newest among them.
    DetectSceneCut(pre, plan, *newest);
  }
  if (current) {
    MaskMotion(pre, plan, *current);
    MeasureComplexity(pre, plan, *current);
  }
  // Runs even when both pictures are null, and before the queue sets the coding types.
  OrcGopDecideFrame(pre.gop_, pre.settings_, plan, pictures);
  pre.queue_.OrcPreSetCodingTypes(plan);
}

// Tells the rate controller of the current picture and the newer ones, each once.
void OrcPreLookaheadRate(OrcPreAnalyzer& pre) {
  if (!pre.rateCtl_ || pre.settings_.lookaheadMotion == 0) return;
  // Starts at the current picture, so nothing is told until there is one. Then it walks toward
  // newer pictures: if 0 to 3 have been told, the next run adds only 4. This relies on display
  // indices that rise with each picture.
  for (int position = 0; const OrcAnalysedPicture* picture = pre.queue_.At(position); --position) {
    if (picture->displayOdrIdx <= pre.lastRateFrame_) continue;
    const OrcMbAnalysisMap& map = picture->mbAnalysisMap;
    const uint32_t capped = OrcMbMotionMeansOf(map, &picture->preMbStats, pre.settings_.fullDensityLookahead).capped;
    OrcRcLaPushFrame(*pre.rateCtl_, {capped, picture->preMbStats.avgMbAbsDev_, map.motionMean}, picture->displayOdrIdx);
    pre.lastRateFrame_ = picture->displayOdrIdx;
  }
}

}  // namespace

// Defined here because the header only declares OrcPreAnalyzer, and the delete needs the complete
// type.
void OrcPreAnalyzerDestroy::operator()(OrcPreAnalyzer* pre) const { delete pre; }

OrcStatus OrcPreAnalyzerCreate(OrcPreAnalyzerPtr& pre, const OrcEncoderSettings& settings, OrcJobRunner& runner,
                               OrcRcLookahead* rateCtl) {
  // The old analyser goes first, and the new one is handed over only after it is fully set up, so
  // `pre` is null after a failure.
  pre.reset();
  return CatchNoMemory([&] {
    OrcPreAnalyzerPtr created(new OrcPreAnalyzer(settings, runner, rateCtl));
    ORC_TRY(OrcPreAnalyzerInit(*created));
    pre = std::move(created);
    return OrcOk;
  });
}

// The decisions on the newest and the current picture, then what the rate controller learns of the newer ones.
void OrcPreLookaheadRun(OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture* newest,
                        OrcAnalysedPicture* current) {
  OrcPreLookaheadPass(pre, plan, newest, current);
  OrcPreLookaheadRate(pre);
}

OrcStatus OrcPreAnalyzerSubmit(OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture* picture,
                               std::span<OrcAnalysedPicture* const>& released) {
  released = {};
  if (picture) {
    const OrcPicturePlanes& planes = picture->planes;
    // The check comes before the flag is set, so a refused picture is left as it was.
    if (planes.width != pre.settings_.width || planes.height != pre.settings_.codedHeight) return OrcErrParam;
    picture->inUse = true;
  }

  // While the pipeline fills the queue stands still, so that it sees the same steps at any depth.
  OrcPreFrameQueue& queue = pre.queue_;
  // The newest queued picture is looked up before the push, and so is the one that the pipeline
  // gave back last.
  OrcAnalysedPicture* const analysed =
      pre.pipeline_.OrcPrePipelineClock(picture, queue.At(queue.NewestPosition()), plan);
  // A null result while draining must go on: pushing null is what moves the queue once the
  // pipeline is empty.
  if (picture && !analysed) return OrcOk;

  const bool moved = queue.OrcPreFrameQueuePush(analysed);
  // If the queue did not move, no current picture is passed, so the one at position 0 is not
  // measured twice.
  OrcPreLookaheadRun(pre, plan, analysed, moved ? queue.At(0) : nullptr);
  released = queue.OrcPreFrameQueuePop();
  return OrcOk;
}

bool OrcPreAnalyzerHasPending(const OrcPreAnalyzer& pre) { return !pre.pipeline_.IsEmpty() || pre.queue_.HasPending(); }

// A picture is either in a pipeline slot or in the queue, so the two limits add up.
int OrcPreAnalyzerMaxHeld(const OrcPreAnalyzer& pre) { return pre.pipeline_.Depth() + pre.queue_.Capacity(); }

}  // namespace orcane
