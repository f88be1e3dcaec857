// Controller A takes each quantiser from its virtual buffer, or from a fit through the last P pictures. In continuous
// mode it goes by tables instead, and by how far two small buffers have filled.

#include <algorithm>
#include <array>

#include "orcane/common/arithmetic.h"
#include "orcane/encoder/ratecontrol/linear_fit.h"
#include "orcane/encoder/ratecontrol/tm5_quantiser.h"
#include "orcane/encoder/ratecontrol/tm5_rules.h"

namespace orcane {
namespace {

// QP offsets by a buffer's level in steps of 5%; the last is that of a full one.
using LevelOffsets = std::array<int8_t, 21>;
constexpr LevelOffsets kIOffsets = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 9};
// The only table with a negative entry: below 5% a P picture may become finer than the last one.
constexpr LevelOffsets kPOffsets = {-1, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 6, 7, 8, 9};
constexpr LevelOffsets kBOffsets = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 5, 6, 7, 9, 11, 11};

// By rate class and texture class.
constexpr uint8_t kIOffsetOverModel[9][9] = {
    {3, 3, 4, 4, 5, 5, 6, 6, 7},  //
    {3, 3, 4, 4, 5, 5, 5, 6, 6},  //
    {3, 3, 3, 3, 4, 4, 5, 5, 5},  //
    {2, 2, 3, 3, 4, 4, 4, 5, 5},  //
    {2, 2, 3, 3, 4, 4, 4, 4, 5},  //
    {2, 2, 3, 3, 3, 3, 4, 4, 4},  //
    {2, 2, 2, 2, 3, 3, 3, 3, 4},  //
    {1, 2, 2, 2, 2, 2, 3, 3, 3},  //
    {0, 0, 1, 1, 2, 2, 2, 2, 2},
};
constexpr std::array<int, 9> kLowestIQpByRate = {51, 50, 47, 44, 40, 36, 32, 28, 25};

constexpr uint32_t kFittedPictures = 3;
constexpr int kHighestQpByMotion = 42;

// Capped at 100 so that OffsetAt stays within its 21 entries. bufKbits is the divisor, so
// OrcRcTm5SizeBuffer has to come first.
float Percent(float level, const OrcRcTm5StateA& a) { return std::min(100 * level / a.bufKbits, 100.0f); }

// A level of 47% gives index 9, and 100% gives index 20, the last.
int OffsetAt(const LevelOffsets& offsets, float percent) { return offsets[OrcRcTruncate<uint8_t>(percent / 5)]; }

int ContinuousIQp(const OrcRcTm5& controller, int modelQp) {
  const OrcRcTm5StateA& a = controller.a;
  const OrcRcTm5Classes classes = OrcRcTm5RateClasses(controller);
  const int offset = kIOffsetOverModel[classes.rate][classes.texture] - (controller.params.intraOffset ? 0 : 2) +
                     OffsetAt(kIOffsets, Percent(a.levelTarget, a));
  // With rate and texture class 4, no intraOffset and a level of 47%, the offset is 4 - 2 + 2 = 4.
  // A model QP of 30 becomes 34, which the floor of that rate class lifts to 40.
  const int qp = std::max(modelQp + std::max(offset, 0), kLowestIQpByRate[classes.rate]);
  // This cap comes last and so wins over the floor: a last QP of 24 and a factor of 1.5 bring that
  // 40 down to 36.
  return std::min(qp, OrcRcTruncate<int>(static_cast<float>(a.lastPicQp) * controller.params.qpCapFactor));
}

int OrcRcTm5PictureI_A(OrcRcTm5& controller) {
  // Called in continuous mode too, where Qj goes unused on later pictures, because the call also
  // moves the virtual buffer on. The first picture can't take the continuous path, as the cap
  // there depends on lastPicQp, which starts at 0.
  const int Qj = OrcRcTm5VirtualBufferQp(controller, controller.a.di0);
  const int modelQp = OrcRcTm5ModelQp(controller);
  return OrcRcTm5FinishI(controller,
                         controller.params.continuous && !controller.firstPicture
                             ? ContinuousIQp(controller, modelQp)
                             : std::min(OrcRcTm5NudgeToModel(Qj, modelQp), OrcRcTm5RateClasses(controller).QpCap()));
}

// At most 4 down or 5 up: from 30, a Qj of 40 gives 35 and a Qj of 20 gives 26.
int StepTowards(int Qj, int from) { return from + std::clamp(Qj - from, -4, 5); }

int FittedPQp(const OrcRcTm5& controller, int Qj) {
  const auto reciprocals = std::span(controller.fitInvQp).last(kFittedPictures);
  // Fits 1 / QP as a straight line over picture size, then reads it at the new target. A value of
  // 0.031 there gives 32.26, hence QP 32. The caller must have three P pictures coded, or the
  // histories still hold their initial values.
  const OrcRcTm5Line line = OrcRcTm5LinearFit(std::span(controller.a.fitBits).last(kFittedPictures), reciprocals);
  const int predicted = OrcRcTruncate<int>(1.0 / line.YAt(static_cast<double>(controller.P.T)) + 0.5);
  const int lastQp = OrcRcTm5QpOf(reciprocals[2]);
  // A line that gives no usable QP is dropped for the median of the last three, moved towards Qj.
  // Otherwise the limit of two steps is applied after the floor of 18 and overrides it: after a QP
  // of 14 the result is at most 16.
  const int qp = predicted >= kOrcRcMinQp
                     ? std::clamp(std::clamp(predicted, 18, kOrcRcMaxQp), lastQp - 2, lastQp + 2)
                     : StepTowards(Qj, Median(OrcRcTm5QpOf(reciprocals[0]), OrcRcTm5QpOf(reciprocals[1]), lastQp));
  return std::min(qp, OrcRcTm5RateClasses(controller).QpCap());
}

// Starts three steps above the I picture, and comes back while the buffer allows.
int EarlyContinuousPQp(const OrcRcTm5& controller) {
  const uint32_t count = controller.P.count;
  const float percent = Percent(controller.a.levelRate, controller.a);
  const int offset = OffsetAt(kPOffsets, percent);
  const int start = count == 0 ? 3 : count == 1 && percent < 40 ? -2 : count == 2 && percent < 20 ? -1 : 0;
  return controller.lastPQp + (count <= 2 ? std::max(offset, 0) : offset) + start;
}

// By the size of the last P picture against what it could have had.
int SettledContinuousPQp(const OrcRcTm5& controller) {
  const OrcRcTm5StateA& a = controller.a;
  const int lastQp = controller.lastPQp;
  const double periodBits = controller.params.M * controller.gop.BitsPerFrame();
  // lastTp is still the target of the previous P picture here, since the caller replaces it only
  // afterwards.
  const double allowed = OrcRcRound1024(std::min(0.9f * OrcRcRound1024(periodBits), a.lastTp));
  const double spent = a.fitBits.back();

  int step = OffsetAt(kPOffsets, Percent(a.levelRate, a));
  // A nearly empty buffer may lower the QP only if it was at least 23 and the last picture stayed
  // under 80% of its allowance.
  if (lastQp < 23 || spent >= 0.8f * allowed) step = std::max(step, 0);
  // Clear underspending replaces the buffer's offset, even a positive one. With 250000 bits
  // allowed and 50000 spent, the step is -3.
  if (spent <= 0.75 * allowed) {
    step = spent < 0.1 * allowed ? -4 : spent < 0.25 * allowed ? -3 : spent < 0.5 * allowed ? -2 : -1;
  }
  if (step == 0 && spent >= 1.25 * periodBits) step = 1;
  // Finer pictures come down more slowly: that -3 becomes -2 at a QP of 35 and -1 at 32 or below.
  if (lastQp <= 38) step = std::max(step, lastQp <= 32 ? -1 : -2);
  return lastQp + step;
}

int FollowMotion(int qp, int motionDq) {
  // At QP 40 motion may take off 5 or add 10, but the sum stops at 42. A QP already above 42 can
  // only be lowered by it.
  const int step = std::clamp(motionDq, -(qp >> 3), qp >> 2);
  return std::min(qp + step, std::max(qp, kHighestQpByMotion));
}

int OrcRcTm5PictureP_A(OrcRcTm5& controller) {
  const OrcRcTm5Params& params = controller.params;
  const int Qj = OrcRcTm5VirtualBufferQp(controller, 0);
  if (controller.P.count == 0) controller.lastPQp = controller.lastIQp;

  int qp;
  if (params.useModel && controller.P.count >= kFittedPictures) {
    qp = params.continuous ? SettledContinuousPQp(controller) : FittedPQp(controller, Qj);
  } else {
    qp = params.continuous ? EarlyContinuousPQp(controller) : StepTowards(Qj, controller.lastPQp);
  }
  if (params.sceneHints) {
    qp = controller.picture.sceneChange ? OrcRcTm5ClipQpStep(qp, controller.lastIQp, 0.1f)
                                        : OrcRcTm5LimitAfterScene(controller, qp, 0.15f);
  }
  controller.a.lastTp = static_cast<double>(controller.P.T);
  return OrcRcTm5FinishP(controller, FollowMotion(qp, controller.picture.motionDq));
}

int ContinuousBQp(const OrcRcTm5& controller, bool settled) {
  const int anchorQp = OrcRcTm5AnchorQp(controller);
  const int qp = anchorQp + OffsetAt(kBOffsets, Percent(controller.a.levelRate, controller.a));
  if (!settled) {
    const uint32_t count = controller.P.count;
    // The B pictures after the first, second and third P picture get 3, 2 and 1 more.
    return qp + (count >= 1 && count <= 3 ? 4 - static_cast<int>(count) : 0);
  }
  // What the last P picture left of the bits for M frames. If it left nothing, the B pictures get
  // the coarsest QP.
  const double bitsLeft = controller.gop.BitsPerFrame() * controller.params.M - controller.a.fitBits.back();
  return bitsLeft <= 0 ? kOrcRcMaxQp : qp + (anchorQp >= 36 ? 2 : 1);
}

int OrcRcTm5PictureB_A(OrcRcTm5& controller) {
  const OrcRcTm5Params& params = controller.params;
  const int Qj = OrcRcTm5VirtualBufferQp(controller, 0);
  // With M = 3 this takes six coded B pictures.
  const bool settled = params.useModel && controller.B.count >= kFittedPictures * (params.M - 1);
  return OrcRcTm5FinishB(controller, params.continuous ? ContinuousBQp(controller, settled)
                                                       : OrcRcTm5FollowReferences(controller, Qj, !settled));
}

}  // namespace

void OrcRcTm5SizeBuffer(OrcRcTm5& controller) {
  // 25 frames at 25 frames per second are one second, which at 2000000 bits per second makes 2000
  // kilobits.
  const double bufSeconds = OrcRcRound1024(controller.params.bufFrames / controller.gop.frameRateInUse);
  controller.a.bufKbits = static_cast<float>(OrcRcRound1024(bufSeconds * controller.gop.bitRateInUse / 1000));
}

int OrcRcTm5RulesA(OrcRcTm5& controller) {
  const OrcRcPictureKind kind = controller.picture.kind;
  if (kind == OrcRcPictureKind::kI) return OrcRcTm5PictureI_A(controller);
  const int qp = kind == OrcRcPictureKind::kP ? OrcRcTm5PictureP_A(controller) : OrcRcTm5PictureB_A(controller);
  if (controller.gop.rateChanged) OrcRcTm5SizeBuffer(controller);
  return qp;
}

}  // namespace orcane
