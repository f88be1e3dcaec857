/*
 * Logs a pass frame by frame, in decode order, into arrays sized once for the whole run, and keeps
 * running totals beside them. OrcRcModelCreate has to succeed first. After that, each frame
 * accepted by OrcRcModelAddFrame or OrcRcModelAddPlanned takes the next decode index,
 * numFramesLogged_, and both end in CountFrame, which advances it. While fPlanned_ is set, sizes,
 * QPs and their sums stay as the plan left them.
 */
#include "orcane/encoder/ratecontrol/rate_model.h"

#include <algorithm>
#include <numeric>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

constexpr uint8_t kDefaultQualityLevel = 9;

// The fold stops at the first array that fails, so earlier ones stay allocated and the caller has
// to free the model.
template <class... Arrays>
bool AllocateAll(size_t count, Arrays&... arrays) {
  return (... && (arrays.AllocateCleared(count) == OrcOk));
}

bool AllocateArrays(OrcRcModel& model, uint32_t frames, bool furtherMeasures) {
  return AllocateAll(frames, model.decodeOdrIdxOfFrame_, model.displayOdrIdxOfUnit_, model.bitsOfUnit_,
                     model.prevPassBitsOfUnit_, model.qpOfUnit_, model.prevPassQpOfUnit_, model.frameRateOfUnit_) &&
         AllocateAll(frames, model.timeOfFrame_, model.skipPctOfFrame_, model.intraPctOfFrame_, model.psnrOfFrame_,
                     model.idrFlagOfFrame_, model.levelOfFrame_, model.bitsAdjOfFrame_, model.qpOffsetOfFrame_) &&
         AllocateAll(frames, model.frameTypeOfFrame_, model.temporalLevelOfFrame_, model.groupStartOfFrame_,
                     model.denoiseOfFrame_, model.measureOfFrame_) &&
         AllocateAll(furtherMeasures ? frames : 0, model.measure2OfFrame_, model.measure3OfFrame_);
}

// Reads the arrays rather than a logged frame, so that OrcRcModelAddPlanned can sum values which
// are already stored.
void SumSizeAndQp(OrcRcModel& model, uint32_t unit, bool isReference) {
  model.sumBits_ += model.bitsOfUnit_[unit];
  if (isReference) model.sumRefBits_ += model.bitsOfUnit_[unit];
  model.sumQp_ += model.qpOfUnit_[unit];
}

void LogSizeAndQp(OrcRcModel& model, uint32_t unit, const OrcRcLoggedFrame& frame) {
  model.bitsOfUnit_[unit] = frame.bits;
  model.qpOfUnit_[unit] = static_cast<int8_t>(frame.qp);
  model.skipPctOfFrame_[frame.displayOdrIdx] = frame.skipPct;
  model.intraPctOfFrame_[frame.displayOdrIdx] = frame.intraPct;
  SumSizeAndQp(model, unit, frame.isReference);

  // A frame weighs what it did not skip: at 75% skipped and QP 30, it adds 750 to the weighted sum
  // and 25 to the weights. A fully skipped frame adds nothing to either.
  const int weight = 100 - frame.skipPct;
  model.sumWeightedQp_ += weight * frame.qp;
  model.sumQpWeights_ += weight;
  model.sumSkipPct_ += frame.skipPct;
}

void CountFrame(OrcRcModel& model, int32_t duration) {
  // Stays open until a frame gives a product above 0, so a first frame without a duration leaves
  // it to the next. The frame rate must already be stored at this decode index.
  if (model.durationRateProduct_ == 0) {
    model.frameRateX1024_ = OrcRcTruncate<uint32_t>(model.frameRateOfUnit_[model.numFramesLogged_] * 1024.0f);
    model.durationRateProduct_ = uint64_t{model.frameRateX1024_} * std::max(duration, 0);
  }
  model.sumDurations_ += duration;
  ++model.numFramesLogged_;
}

}  // namespace

OrcStatus OrcRcModelCreate(OrcRcModel& model, uint32_t frames, const OrcEncoderSettings& settings) {
  OrcRcModelFree(model);
  if (frames == 0) return OrcErrParam;
  if (!AllocateArrays(model, frames, settings.planFrameTypes == 1)) {
    OrcRcModelFree(model);
    return OrcErrNoMemory;
  }
  model.maxNumFrames_ = frames;
  model.qpStepPerLevel_ = settings.levelQpStep;
  model.nonRefQpOffset_ = settings.nonRefQpOffset;
  // Zero could pass for a real QP or PSNR, so entries without a value need markers of their own.
  std::fill_n(model.prevPassQpOfUnit_.data(), frames, kOrcRcNoQp);
  std::fill_n(model.levelOfFrame_.data(), frames, kDefaultQualityLevel);
  std::fill_n(model.psnrOfFrame_.data(), frames, kOrcRcNoPsnr);
  model.idrFlagOfFrame_[0] = true;
  return OrcOk;
}

void OrcRcModelAddFrame(OrcRcModel& model, const OrcRcLoggedFrame& frame) {
  const uint32_t unit = model.numFramesLogged_;
  // Both indices are checked before anything is written, so an ignored frame does not use up a
  // decode index.
  if (unit >= model.maxNumFrames_ || frame.displayOdrIdx >= model.maxNumFrames_) return;
  model.decodeOdrIdxOfFrame_[frame.displayOdrIdx] = unit;
  model.displayOdrIdxOfUnit_[unit] = frame.displayOdrIdx;
  model.timeOfFrame_[frame.displayOdrIdx] = frame.time;
  model.frameRateOfUnit_[unit] = frame.frameRate;
  if (!model.fPlanned_) LogSizeAndQp(model, unit, frame);
  CountFrame(model, frame.duration);
}

void OrcRcModelAddPlanned(OrcRcModel& model, int32_t duration, bool isReference) {
  if (model.numFramesLogged_ >= model.maxNumFrames_) return;
  if (!model.fPlanned_) SumSizeAndQp(model, model.numFramesLogged_, isReference);
  CountFrame(model, duration);
}

uint64_t OrcRcStatsSumRange(const OrcRcModel& model, uint32_t first, uint32_t last) {
  if (last >= model.maxNumFrames_ || first > last) return 0;
  // The 64-bit start value makes the whole sum 64 bits wide, and the + 1 takes in `last` itself.
  return std::accumulate(model.bitsOfUnit_.data() + first, model.bitsOfUnit_.data() + last + 1, uint64_t{0});
}

}  // namespace orcane
