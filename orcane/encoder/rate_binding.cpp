/*
 * Chooses the QP each picture is coded with and learns from what the picture then costs. Init
 * starts at most one controller; OrcEncRcBeforePicture takes the QP from it, or from the settings
 * or a frame plan when there is none, and OrcEncRcAfterPicture reports the result back. Both share
 * the last QP of each picture kind, which gives the pre-search QP and anchors the low-rate cap.
 */
#include "orcane/encoder/rate_binding.h"

#include <algorithm>

#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/encoder/settle_settings.h"

namespace orcane {
namespace {

constexpr uint32_t kFloorSizesFromBitRate = 6'000'000;

OrcRcPicture Describe(const OrcEncoderPicture& picture) {
  const OrcSliceType type = picture.Type();
  return {.displayOdrIdx = picture.displayOdrIdx,
          .kind = type == kSliceI   ? OrcRcPictureKind::kI
                  : type == kSliceP ? OrcRcPictureKind::kP
                                    : OrcRcPictureKind::kB,
          .isReference = picture.isReference,
          .interlaced = picture.interlaced,
          .sceneChange = picture.sceneChange,
          .bitRate = picture.bitRate,
          .frameRate = picture.frameRate,
          .qp = picture.qp,
          .luma = picture.planes.luma,
          .stats = &picture.preMbStats};
}

bool IsLowRate(float bitsPerPixel, float frameRate) {
  struct Band {
    float maxFrameRate;
    double bitsPerPixel;
  };
  static constexpr Band kBands[] = {{10, 0.2605}, {12, 0.217},   {15, 0.1736}, {24, 0.13025},
                                    {30, 0.1085}, {50, 0.08683}, {60, 0.0521}};
  // The first band that reaches the frame rate decides: 25 frames per second uses the band of 30,
  // where less than 0.1085 bits per pixel is low. A frame rate of 0 or less is refused in the
  // first band, and above 60 nothing is low.
  for (const Band& band : kBands) {
    if (frameRate <= band.maxFrameRate) return frameRate > 0 && bitsPerPixel < band.bitsPerPixel;
  }
  return false;
}

// Calm pictures get less of the macroblock QP modulation.
void OrcEncPlanScaleMotion(OrcPreMbStats& stats, uint32_t target) {
  if (target == 0) return;
  stats.maskScale_ =
      static_cast<float>(std::min(1.0, OrcRcRound1024(static_cast<double>(stats.complexityRoot_) / target)));
}

}  // namespace

void OrcEncLastQps::Note(OrcSliceType type, int qp) {
  if (type == kSliceB) {
    b = qp;
  } else if (type == kSliceP) {
    p = qp;
    b = b.value_or(qp);
  } else {
    intra = qp;
    p = p.value_or(qp);
  }
}

int OrcEncLowRateQpCap(int qp, OrcSliceType type, const OrcEncLastQps& last, float bitsPerPixel, float frameRate) {
  // This step applies at any bit rate: with the last P picture at 20, a B picture at 35 or more
  // drops to 22.
  if (type == kSliceB && last.p && qp >= 1.75 * *last.p) qp = *last.p + 2;
  const std::optional<int> anchor = type == kSliceI ? last.p : last.intra;
  if (!anchor || !IsLowRate(bitsPerPixel, frameRate)) return qp;
  const int step = type == kSliceB ? 7 : 5;
  const int highest = type == kSliceB ? 42 : 40;
  // From an anchor of 30, a P picture at 38 comes down to 35. From 38, one at 44 is held to 40.
  return qp > *anchor + step ? std::min(*anchor + step, highest) : qp;
}

void OrcRcCpbFloorSizes(OrcRcCpbModel& model, uint32_t bitRate) {
  for (uint32_t i = 0; i < std::min<uint32_t>(model.numSchedules_, kOrcMaxSchedules); ++i) {
    // Milliseconds times bits per millisecond: 90000 ticks at 8,000,000 bits per second deliver
    // 8,000,000 bits, which makes the floor 18,666,666.
    const int64_t delivered = model.scheduleWindowTicks_[i] * 1000 / kOrcRcTicksPerSecond * (bitRate / 1000);
    const int64_t floor = std::min<int64_t>(2 * delivered + delivered / 3, UINT32_MAX);
    model.scheduleCapBits_[i] = std::max(model.scheduleCapBits_[i], static_cast<uint32_t>(floor));
  }
}

// Only a reference to the settings is kept, so they must outlive this object.
OrcEncRateControl::OrcEncRateControl(const OrcEncoderSettings& settings)
    : settings_(settings), mode_(OrcEncRateControlActive(settings) ? settings.rcMode : OrcRcMode::kFixedQp) {}

OrcStatus OrcEncRateControl::Init() {
  if (mode_ == OrcRcMode::kLookahead) return OrcEncRcSetupLookahead();
  // Odd mode values also select the TM5 controller. A mode that passes neither test runs without a
  // controller.
  if (mode_ == OrcRcMode::kTm5B || (static_cast<int>(mode_) & 1)) return OrcEncRcSetupTm5();
  return OrcOk;
}

void OrcEncRateControl::OrcEncRcBeforePicture(OrcEncPictureJob& job, OrcEncFramePlan* plan) {
  OrcEncoderPicture& picture = *job.picture;
  // Read before this picture has its QP, so it comes from pictures already reported or noted.
  job.preSearchQp = lastQps_.Nearest(picture.Type());
  if (!tm5_ && !lookahead_) {
    picture.qp = mode_ == OrcRcMode::kFixedQp ? UncontrolledQp(picture, plan) : OrcQpClip(OrcEncFixedQpAdjust(picture));
  } else {
    OrcRcPicture described = Describe(picture);
    const bool hinted = settings_.rcSceneHints && settings_.bPictures == 1 && settings_.pInsteadOfB;
    described.pendingSceneChange = hinted && job.oldestFree && job.oldestFree->sceneChange;
    picture.qp = OrcQpClip(tm5_ ? OrcEncRcPictureQpTm5(described, picture.Type())
                                : OrcEncRcPictureQpLookahead(described, job.lists));
    // At 4,000,000 bits per second and 25 frames the mean is 160,000 bits, so a frameSizeLimit of
    // 3 allows 480,000.
    if (job.IsSizeLimited()) {
      const auto meanBits = static_cast<float>(picture.bitRate / double{picture.frameRate});
      job.bitLimit = OrcRcTruncate<uint32_t>(double{meanBits} * job.options.frameSizeLimit);
    }
  }
  if (settings_.decodeCostControl) {
    const OrcRcQpModStart start = OrcRcQpModClear();
    OrcRcQpModSetSource(picture.qpModulation, start.source);
    OrcRcQpModulate(picture.qpModulation, start.mode, picture.qp);
  }
}

void OrcEncRateControl::OrcEncRcAfterPicture(const OrcEncoderPicture& picture, uint32_t bits, uint32_t residualBits) {
  if (lookahead_) OrcRcLaUpdate(*lookahead_, Describe(picture), bits, residualBits);
  if (tm5_) OrcEncRcUpdateTm5(*tm5_, bits, picture.qp);
  lastQps_.Note(picture.Type(), picture.qp);
}

void OrcEncRateControl::NotePlannedQp(OrcFrameType type, int qp) {
  if (OrcApiFrameTypeIsB(type)) lastQps_.Note(kSliceB, qp);
  if (OrcApiFrameTypeIsP(type)) lastQps_.Note(kSliceP, qp);
  // Seeding p is enough, because Nearest prefers it to intra; a known p stays.
  if (OrcApiFrameTypeIsIntra(type)) lastQps_.p = lastQps_.p.value_or(qp);
}

void OrcEncRateControl::TrackBitRate(uint32_t bitRate) {
  if (tm5_ && ownBuffer_.fActive_) OrcRcCpbSetRate(ownBuffer_, bitRate, bitRate, ownBuffer_.fCbr_);
}

// Controller A, or controller B with the buffer that it keeps to.
OrcStatus OrcEncRateControl::OrcEncRcSetupTm5() {
  OrcRcTm5Init(tm5_.emplace(), settings_);
  return mode_ == OrcRcMode::kTm5B ? SetUpBuffer() : OrcOk;
}

OrcStatus OrcEncRateControl::OrcEncRcSetupLookahead() {
  ORC_TRY(OrcRcLaInit(lookahead_.emplace(), settings_));
  return SetUpBuffer();
}

OrcStatus OrcEncRateControl::SetUpBuffer() {
  ORC_TRY(OrcRcCpbSetup(ownBuffer_, settings_));
  // Must follow the setup, which clears the model. With other presets the windows stay at 0, which
  // means no caps.
  if (settings_.presetKind == OrcPresetKind::kSinglePass) OrcRcCpbSetSchedules(ownBuffer_, settings_);
  return OrcOk;
}

// The QP of the picture's kind, moved for its place in the prediction structure and for its measure. Not clipped.
int OrcEncRateControl::OrcEncFixedQpAdjust(const OrcEncoderPicture& picture) const {
  const OrcSliceType type = picture.Type();
  const int qp = OrcQpClip(static_cast<int8_t>(type == kSliceI   ? settings_.qpI
                                               : type == kSliceP ? settings_.qpP
                                                                 : settings_.qpB));
  const OrcRcQpOffsets offsets = {picture.TemporalLayer(), settings_.levelQpStep, picture.isReference,
                                  settings_.nonRefQpOffset};
  if (settings_.measureTarget <= 0) return qp + offsets.Sum();
  return OrcRcQpAdjustByMeasure(qp, settings_.measureTarget, picture.preMbStats.complexityRoot_, offsets);
}

int OrcEncRateControl::UncontrolledQp(OrcEncoderPicture& picture, OrcEncFramePlan* plan) const {
  if (!plan) return OrcQpClip(OrcEncFixedQpAdjust(picture) + picture.qpOffset);
  OrcEncPlanEntry* entry = plan->Entry(picture.displayOdrIdx);
  const int qp = OrcQpClip(OrcQpClip(entry ? entry->qp : plan->defaultQp) + picture.qpOffset);
  OrcEncPlanScaleMotion(picture.preMbStats, plan->target);
  // The entry now includes the picture's offset, so a second call for the same picture would add
  // it again.
  if (entry) entry->qp = static_cast<int8_t>(qp);
  return qp;
}

int OrcEncRateControl::OrcEncRcPictureQpTm5(const OrcRcPicture& picture, OrcSliceType type) {
  const int qp = OrcRcTm5PictureQp(*tm5_, picture, Buffer());
  if (!settings_.rcLowRateCap) return qp;
  const OrcRcTm5Params& params = tm5_->params;
  const float pixelsPerSecond = static_cast<float>(params.width * params.height) * params.frameRate;
  return OrcEncLowRateQpCap(qp, type, lastQps_, static_cast<float>(params.bitRate) / pixelsPerSecond, params.frameRate);
}

int OrcEncRateControl::OrcEncRcPictureQpLookahead(const OrcRcPicture& picture, const OrcEncRefLists& lists) {
  // The caps are raised at the first displayed picture, before its QP is computed. A rate of
  // exactly 6,000,000 does not qualify.
  if (picture.displayOdrIdx == 0 && settings_.cpbFloorSizes && picture.bitRate > kFloorSizesFromBitRate && Buffer()) {
    OrcRcCpbFloorSizes(*Buffer(), picture.bitRate);
  }
  // The controller gets pointers into this array, so it has to live through the call. A list
  // without a first picture passes null.
  std::array<OrcRcPicture, 2> described;
  std::array<const OrcRcPicture*, 2> references{};
  for (int list = 0; list < 2; ++list) {
    const OrcEncoderPicture* first = lists.Picture(list, 0);
    if (!first) continue;
    described[list] = Describe(*first);
    references[list] = &described[list];
  }
  return ComputePicQp(*lookahead_, picture, references[0], references[1]);
}

}  // namespace orcane
