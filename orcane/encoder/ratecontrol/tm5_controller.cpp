/*
 * Runs the frame-level control loop around one OrcRcTm5 state. OrcRcTm5Init derives the parameters
 * and the starting complexities, buffers and targets from the settings. For each picture,
 * OrcRcTm5PictureQp records its kind and rates, allocates bits, measures activity and lets the
 * rules of controller A or B choose a QP. OrcEncRcUpdateTm5 then feeds the coded size back into
 * complexities, the group's remaining bits and the running averages, on which the next picture's
 * choice rests. The two calls must therefore alternate.
 */
#include "orcane/encoder/ratecontrol/tm5_controller.h"

#include <algorithm>
#include <cmath>

#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/temporal_stats.h"
#include "orcane/encoder/ratecontrol/linear_fit.h"
#include "orcane/encoder/ratecontrol/tm5_quantiser.h"
#include "orcane/encoder/ratecontrol/tm5_rules.h"

namespace orcane {
namespace {

using Kind = OrcRcPictureKind;

constexpr int64_t kDefaultGopLength = 31;
constexpr int kStartQp = 29;  // One more for B pictures.
constexpr int kCifMbs = 396;
constexpr double kStartActivity = 400;
constexpr int64_t kMostMotionGain = 20;

// A length set explicitly wins, and 0 means that none is set. Otherwise the key interval is
// counted in pictures: 2 seconds at 30 frames per second give 60, or 120 with field coding.
// Without an interval, or with one shorter than a picture, the default applies.
int64_t GopLength(const OrcEncoderSettings& settings, bool rateTracking) {
  if (const uint32_t length = rateTracking ? settings.rcTrackingGopLength : settings.rcGopLength) return length;
  const float pictures = settings.keyIntervalSeconds * settings.frameRate * (settings.fieldCoding ? 2.0f : 1.0f);
  const bool timed = settings.keyIntervalSeconds != kOrcNoPeriodSeconds && pictures >= 1;
  return timed ? OrcRcTruncate<uint32_t>(pictures) : kDefaultGopLength;
}

// Dimensions are rounded up to whole macroblocks, so that the macroblock count in OrcRcTm5Init
// divides evenly. M is one more than the number of B pictures, and 1 when P pictures replace them.
// Rate tracking is granted to controller B alone.
OrcRcTm5Params OrcRcTm5SetParams(const OrcEncoderSettings& settings) {
  const bool isB = settings.rcMode == OrcRcMode::kTm5B;
  const bool rateTracking = isB && settings.rcRateTracking;
  return {.variant = isB ? OrcRcTm5Variant::kB : OrcRcTm5Variant::kA,
          .width = AlignUp<int>(settings.width, kMbSize),
          .height = AlignUp<int>(settings.codedHeight, kMbSize),
          .bitRate = settings.bitRate,
          .frameRate = settings.frameRate,
          .gopLength = GopLength(settings, rateTracking),
          .M = (settings.pInsteadOfB != 0 ? 0 : settings.bPictures) + 1,
          .continuous = settings.rcContinuous,
          .rollover = settings.rcRollover,
          .sceneHints = settings.rcSceneHints,
          .rateTracking = rateTracking,
          .intraOffset = settings.rcIntraOffset,
          .useModel = settings.rcModel,
          .bufFrames = settings.rcBufferFrames,
          .qpCapFactor = settings.rcIntraQpCapFactor,
          .simd = settings.simd};
}

void FollowRates(OrcRcTm5& controller, bool firstPicture) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  OrcRcTm5Gop& gop = controller.gop;
  if (firstPicture) {
    gop.frameRateInUse = picture.frameRate;
  } else if (controller.params.rateTracking) {
    // Small jitter is ignored, and a real change is followed almost at once: from 30 to 20 the
    // rate in use goes to 21, then 20.1, and then stays, as the difference is below 0.5.
    const bool frameRateChanged = std::abs(picture.frameRate - gop.frameRateInUse) > 0.5;
    if (frameRateChanged) gop.frameRateInUse = 0.1f * gop.frameRateInUse + 0.9f * picture.frameRate;
    // Has to be compared before the next line overwrites the old bit rate. The flag makes
    // OrcRcTm5AllocGop spread the group's bits anew.
    gop.rateChanged = frameRateChanged || picture.bitRate != gop.bitRateInUse;
    gop.bitRateInUse = picture.bitRate;
  } else if (!controller.params.continuous) {
    // Without tracking the rate drifts slowly: a step from 30 to 20 gives 29 first. Continuous
    // streams skip this, because their rates change when the group is extended.
    gop.frameRateInUse = 0.1f * picture.frameRate + 0.9f * gop.frameRateInUse;
  }
}

// How strongly the quantiser answers rising or falling motion: more so where the rate is already off that way.
int64_t MotionGain(const OrcRcTm5& controller, bool rising, const OrcRcCpbModel* buffer) {
  const int64_t spent = controller.bitsPerFrameAvg;
  const int64_t budget = std::max<int64_t>(controller.gop.perFrameBudget, 0);
  // Ratios this large saturate the gain.
  const auto ratio = [](int64_t a, int64_t b) { return std::min<int64_t>(a / (b + 1), 1000); };
  if (!controller.params.IsB()) {
    // About ten times the squared ratio of spending to budget, or its inverse for falling motion.
    // Multiplying by 10 first keeps precision in the integer divisions. With 50000 spent of 50000
    // the steps give 9 and then 8; with 100000 spent they give 19 and then 37, which the caller
    // caps at 20.
    return rising ? ratio(ratio(10 * spent, budget) * spent, budget) : ratio(ratio(10 * budget, spent) * budget, spent);
  }
  const int64_t room = 100 - OrcRcTm5BufferUse(buffer);
  // More room in the buffer strengthens the answer. For rising motion the truncated ratio is 0 as
  // long as spending is within the budget, and so is the square. With a room of 50 and a ratio of
  // 2, it is 21 * 40 = 840.
  const int64_t square = (room * room / 125 + 1) * (rising ? 10 * ratio(spent, budget) * ratio(spent, budget) : 1);
  return OrcPreMbTemporalSqrt(static_cast<uint32_t>(std::min<int64_t>(square, UINT32_MAX)));
}

int OrcRcTm5MotionHint(OrcRcTm5& controller, const OrcPreMbStats& stats, const OrcRcCpbModel* buffer) {
  const bool isB = controller.params.IsB();
  const int64_t current = isB ? stats.motionLookahead_ : stats.temporalMeasure_;
  int64_t previous = controller.motionAvg;
  // A negative average means that there is none yet. Controller A then compares the picture with
  // itself and gets no hint, while B starts from motionNext_, and does so again at each scene
  // change.
  if (previous < 0 || (isB && controller.picture.sceneChange)) previous = isB ? stats.motionNext_ : current;
  // The average moves an eighth of the way, rounded, and is updated even when no hint follows. The
  // hint below still compares with the old value.
  controller.motionAvg = (7 * previous + current + 4) >> 3;
  if (previous == 0) return 0;

  const int64_t gain = std::min(MotionGain(controller, current > previous, buffer), kMostMotionGain);
  // With a gain of 8 and an average of 100, a measure of 120 gives 20 * 8 / 100 = 1, and one of
  // 200 gives 8, which is cut to 5.
  return static_cast<int>(std::clamp<int64_t>((current - previous) * gain / previous, -3, 5));
}

// No group has started yet. The first picture takes its rates from here, and may replace them.
OrcRcTm5Gop OrcRcTm5InitGop(const OrcEncoderSettings& settings) {
  return {.bitRateInUse = static_cast<double>(settings.bitRate), .frameRateInUse = settings.frameRate};
}

// The first picture of a kind acts as if the one before it had met its target.
void SeedKind(OrcRcTm5& controller) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  const bool asIntra = controller.params.IsB() && picture.kind == Kind::kP && picture.sceneChange;
  OrcRcTm5KindState& kind = controller.Of(asIntra ? Kind::kI : picture.kind);
  if (kind.seen) return;
  kind.seen = true;
  // Needs the target that OrcRcTm5AllocGop has just set, so seeding must come after allocation.
  kind.S = kind.T;
  kind.prevcodqp = kStartQp + (picture.kind == Kind::kB ? 1 : 0);
}

// The complexity of the picture's kind, from its bits and its QP, and the bits that are left to its group.
void OrcRcTm5ComplexityFromQp(OrcRcTm5& controller, uint32_t bits) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  double& X = controller.Of(picture.kind).X;
  // The factor is 1 at QP 12 and doubles every 6 steps: 10000 bits at QP 24 make a complexity of
  // 40000. Controller B smooths P pictures, where a new value counts for an eighth.
  const double complexity = bits * std::exp2((picture.qp - 12) / 6.0);
  X = OrcRcRound1024(controller.params.IsB() && picture.kind == Kind::kP ? (complexity + 7 * X) / 8 : complexity);
  controller.gop.R = OrcRcRound1024(controller.gop.R - bits);
}

void OrcRcTm5UpdateComplexity(OrcRcTm5& controller, uint32_t bits) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  // For controller B a scene change counts as intra in size and QP, yet its complexity still goes
  // to the picture's own kind.
  OrcRcTm5KindState& measured =
      controller.params.IsB() && picture.sceneChange ? controller.I : controller.Of(picture.kind);
  measured.S = bits;
  measured.prevcodqp = picture.qp;

  OrcRcTm5ComplexityFromQp(controller, bits);
  // Intra pictures are left out, as their size would distort the spending that MotionGain compares
  // with the budget. A new picture counts for a quarter: 90000 bits lift an average of 50000 to
  // 60000.
  if (picture.kind != Kind::kI) controller.bitsPerFrameAvg = (3 * controller.bitsPerFrameAvg + bits + 2) >> 2;
}

// Two leaky buckets in thousands of bits, held to 0..100. One drains by the picture's target and
// the other by the average rate: 62000 bits against 50000 allowed raise a level by 12.
void UpdateLevels(OrcRcTm5& controller, uint32_t bits) {
  const auto fill = [bits](float& level, double allowed) {
    level = std::clamp(level + static_cast<float>(OrcRcRound1024((bits - allowed) / 1000)), 0.0f, 100.0f);
  };
  fill(controller.a.levelTarget, static_cast<double>(controller.Of(controller.picture.kind).T));
  fill(controller.a.levelRate, controller.gop.BitsPerFrame());
}

void OrcRcTm5UpdatePicture(OrcRcTm5& controller, uint32_t bits) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  if (controller.params.IsB()) {
    // Above 0 when the stream has spent more than its rate allows; GroupBits takes this off the
    // next group when rollover is on.
    controller.b.diffFileSize += OrcRcTruncate<int32_t>(bits - controller.gop.BitsPerFrame() + 0.5);
  } else {
    if (controller.params.continuous && !controller.firstPicture) UpdateLevels(controller, bits);
    if (picture.kind == Kind::kP) OrcRcTm5HistoryPush(controller.a.fitBits, static_cast<float>(bits));
    controller.a.lastPicQp = picture.qp;
  }
  ++controller.Of(picture.kind).count;
  ++controller.gop.framesInGop;
  controller.firstPicture = false;
}

}  // namespace

void OrcRcTm5Init(OrcRcTm5& controller, const OrcEncoderSettings& settings) {
  controller = {};
  controller.params = OrcRcTm5SetParams(settings);
  const double bitRate = static_cast<float>(settings.bitRate);
  const double frameRate = settings.frameRate;
  const int mbCount = controller.params.width * controller.params.height / (kMbSize * kMbSize);

  // No target falls below an eighth of an average picture: 5000 bits at 1200000 bits per second
  // and 30 frames per second.
  controller.minTarget = OrcRcTruncate<int64_t>(OrcRcRound1024(bitRate / (frameRate * 8)));
  controller.I.T = controller.P.T = controller.B.T = controller.minTarget;
  controller.I.X = OrcRcRound1024(bitRate * 160 / 115);
  controller.P.X = OrcRcRound1024(bitRate * 60 / 115);
  controller.B.X = OrcRcRound1024(bitRate * 42 / 115);
  controller.r = OrcRcRound1024(2 * bitRate / frameRate);
  controller.I.d = controller.P.d = controller.a.di0 =
      OrcRcRound1024(controller.r * kOrcRcTm5StartQr / kOrcRcTm5FullQuantiser);
  controller.B.d = OrcRcRound1024(OrcRcRound1024(kOrcRcTm5Kb) * controller.I.d);
  // Stands in for a previous picture, so that the first one is normalised against a mean activity
  // of 400.
  controller.actSum = mbCount * kStartActivity;
  controller.mbScale = OrcRcRound1024(static_cast<double>(mbCount) / kCifMbs);
  controller.bitsPerFrameAvg = OrcRcTruncate<int32_t>(bitRate / (frameRate + 0.001));
  controller.gop = OrcRcTm5InitGop(settings);
  OrcRcTm5SizeBuffer(controller);
}

int OrcRcTm5PictureQp(OrcRcTm5& controller, const OrcRcPicture& picture, const OrcRcCpbModel* buffer) {
  const OrcRcTm5Params& params = controller.params;
  // From here on a null buffer is the single sign that the buffer rules do not apply, whether for
  // controller A or for an inactive buffer.
  if (!params.IsB() || (buffer && !buffer->fActive_)) buffer = nullptr;
  // Replaces the whole record, so that a motion hint from the last picture does not carry over to
  // one that gets none.
  controller.picture = {.kind = picture.kind,
                        .sceneChange = picture.StartsScene(),
                        .bitRate = static_cast<double>(picture.bitRate != 0 ? picture.bitRate : params.bitRate),
                        .frameRate = OrcRcUsableFrameRate(picture.frameRate, params.frameRate)};
  // Rates must be settled before allocation, which reads them along with the rateChanged flag.
  FollowRates(controller, picture.displayOdrIdx == 0);
  if (params.rollover && picture.kind != Kind::kI) {
    controller.picture.motionDq = OrcRcTm5MotionHint(controller, *picture.stats, buffer);
  }
  OrcRcTm5AllocGop(controller, picture.interlaced, buffer);
  OrcRcTm5PicMeasures(controller, picture);
  SeedKind(controller);
  return controller.picture.qp = params.IsB() ? OrcRcTm5RulesB(controller, buffer) : OrcRcTm5RulesA(controller);
}

void OrcEncRcUpdateTm5(OrcRcTm5& controller, uint32_t bits, int qp) {
  // Must come first, since the complexity pairs the coded bits with this QP.
  if (controller.params.IsB()) controller.picture.qp = qp;
  OrcRcTm5UpdateComplexity(controller, bits);
  OrcRcTm5UpdatePicture(controller, bits);
}

}  // namespace orcane
