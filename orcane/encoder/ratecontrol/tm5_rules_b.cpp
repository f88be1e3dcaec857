// Controller B moves the quantiser from that of the last picture of the same kind, by how far that picture missed its
// target, and lets the state of the coded picture buffer forgive or sharpen the miss.

#include <algorithm>
#include <utility>

#include "orcane/encoder/ratecontrol/tm5_quantiser.h"
#include "orcane/encoder/ratecontrol/tm5_rules.h"

namespace orcane {
namespace {

using Kind = OrcRcPictureKind;

// The largest targets, in what the buffer takes in during one frame.
constexpr double kLargestITarget = 15;
constexpr double kLargestPTarget = 5;

struct BufferState {
  int cpbbufpct;   // The share that is used up.
  double cpbAvgS;  // The bits that arrive during one frame.
};

BufferState StateOf(const OrcRcCpbModel& buffer, const OrcRcTm5Gop& gop) {
  return {OrcRcTm5BufferUse(&buffer), buffer.cpbBitRate_ / gop.frameRateInUse};
}

// Lowers the stored target itself, so every later reader of T sees the limited value.
void LimitTarget(OrcRcTm5KindState& kind, double limit) { kind.T = std::min(kind.T, OrcRcTruncate<int64_t>(limit)); }

// From 0 at a half-used buffer: the share of the gap between a frame's bits and its target that is made up for.
double Urgency(const BufferState& buffer) { return 0.02 * buffer.cpbbufpct - 1; }

double IntraExcess(const OrcRcTm5KindState& I, const BufferState& buffer) {
  // A picture within its target keeps its full credit; the buffer only changes how an overshoot
  // counts.
  if (I.S <= I.T) return I.Excess();
  double extraTi = 0;
  // With 10% used and 100000 bits per frame, about 17143 bits of the overshoot are forgiven.
  if (buffer.cpbbufpct < 30) extraTi = (0.3 - 0.01 * buffer.cpbbufpct) * buffer.cpbAvgS * 2.4 / 2.8;
  // With 80% used, 100000 bits per frame and a target of 400000, extraTi is 0.6 * -300000, so the
  // excess grows by 180000. Between 30% and 50% it stays as it is.
  if (buffer.cpbbufpct > 50) extraTi = Urgency(buffer) * (buffer.cpbAvgS - static_cast<double>(I.T));
  const double excess = I.Excess() - extraTi;
  return static_cast<double>(I.S) > 1.5 * buffer.cpbAvgS ? std::max(excess, 0.0) : excess;
}

double PredictedExcess(const OrcRcTm5KindState& P, int lastPQp, const BufferState& buffer) {
  const auto Sp = static_cast<double>(P.S);
  const auto Tp = static_cast<double>(P.T);
  if (buffer.cpbbufpct >= 50) {
    // Only a target above a frame's bits adds to the excess: with 75% used, 100000 bits per frame
    // and a target of 160000, it adds 30000.
    const double excess = P.Excess() - Urgency(buffer) * std::min(buffer.cpbAvgS - Tp, 0.0);
    return Sp > buffer.cpbAvgS ? std::max(excess, 0.0) : excess;
  }
  // Below half use, a picture of up to two frames' bits counts as it is. Only larger ones get the
  // corrections below, and they never earn a credit.
  if (Sp <= 2 * buffer.cpbAvgS) return P.Excess();
  double extraTp = 0;
  if (lastPQp > kOrcRcMinQp && Sp > Tp) extraTp = (0.5 - 0.01 * buffer.cpbbufpct) * buffer.cpbAvgS / 2.8;
  // At the lowest QP the factor is 0 at 30% used and negative above, so it sharpens the miss: at
  // 40% a quarter of the target is added.
  if (lastPQp <= kOrcRcMinQp && buffer.cpbbufpct >= 30) extraTp = (0.75 - 0.025 * buffer.cpbbufpct) * Tp;
  return std::max(P.Excess() - extraTp, 0.0);
}

// The reference quantiser that the picture's activity turns into `qp`.
double UnmodulatedQuantiser(int qp, double picnormact) {
  // Undoes the scaling by activity. At 0.2 or less the activity is taken as 1, which keeps the
  // quotient from blowing up.
  return OrcRcRound1024(OrcRcTm5Qscale(qp) / (picnormact > 0.2 ? picnormact : 1.0));
}

int OrcRcTm5PictureI_B(OrcRcTm5& controller, const OrcRcCpbModel* buffer) {
  OrcRcTm5KindState& I = controller.I;
  const double picnormact = controller.picture.picnormact;
  double Qr = kOrcRcTm5StartQr;
  if (!controller.firstPicture) {
    // Has to precede the excess, which is measured against the limited target.
    if (buffer) LimitTarget(I, kLargestITarget * StateOf(*buffer, controller.gop).cpbAvgS);
    const double excess = buffer ? IntraExcess(I, StateOf(*buffer, controller.gop)) : I.Excess();
    // An excess of a tenth of `r` raises the quantiser by 3.1. One picture moves it by -3 to 5 at
    // most.
    Qr = controller.b.lastIQr + std::clamp(excess * kOrcRcTm5FullQuantiser / controller.r, -3.0, 5.0);
  }
  const int Qj =
      OrcRcTm5QpFromQr(controller.params, Kind::kI, OrcRcRound1024(OrcRcRound1024(Qr) * picnormact), I.prevcodqp);
  const int modelQp = OrcRcTm5ModelQp(controller);
  const int wanted = controller.firstPicture ? modelQp : OrcRcTm5NudgeToModel(Qj, modelQp);

  const int qp = OrcRcTm5FinishI(controller, std::min(wanted, OrcRcTm5RateClasses(controller).QpCap()));
  controller.b.lastIQr = UnmodulatedQuantiser(qp, picnormact);
  controller.b.iCoded = true;
  return qp;
}

int QpStepFromLastP(OrcRcTm5& controller, const OrcRcCpbModel* buffer) {
  OrcRcTm5KindState& P = controller.P;
  if (buffer) LimitTarget(P, kLargestPTarget * StateOf(*buffer, controller.gop).cpbAvgS);
  const double excess = buffer ? PredictedExcess(P, controller.lastPQp, StateOf(*buffer, controller.gop)) : P.Excess();
  const double dQr = excess * kOrcRcTm5FullQuantiser / controller.r + controller.picture.motionDq;
  const double picnormact = controller.picture.picnormact;
  // Motion and excess together move the modulated quantiser by at most 3, whatever the picture's
  // activity.
  const double Mq = OrcRcRound1024(picnormact * controller.b.lastPQr + std::clamp(picnormact * dQr, -3.0, 3.0));
  return std::clamp(OrcRcTm5QpFromQr(controller.params, Kind::kP, Mq, P.prevcodqp) - controller.lastPQp, -4, 5);
}

// A buffer that is running out bounds the QP from below, and one with room to spare from above.
int OrcRcTm5CpbQpLimit(OrcRcTm5& controller, int qp, const BufferState& buffer) {
  const int qbase = controller.lastPQp;
  double& avgqp = controller.b.avgqp;
  // Each call moves the average by 1/32 of the difference, so it must run once per P picture: 32
  // and a QP of 40 give 32.25. Zero means no average yet.
  avgqp = avgqp == 0 ? qbase : (31 * avgqp + qbase) / 32;

  const int overTarget = static_cast<double>(controller.P.T) >= buffer.cpbAvgS ? 1 : 0;
  // After a QP of 30 the floor here is 30, or 31 if the target is at least a frame's bits. From
  // 70% it is one lower, and above 50% it is 27.
  if (buffer.cpbbufpct >= 85) return std::max(qp, qbase + overTarget);
  if (buffer.cpbbufpct >= 70) return std::max(qp, qbase + overTarget - 1);
  if (buffer.cpbbufpct > 50) return std::max(qp, qbase - static_cast<int>(0.1 * qbase + 0.5));
  const double reach = buffer.cpbbufpct <= 15 ? 0.2 : buffer.cpbbufpct <= 30 ? 0.4 : 0.6;
  // If the last QP is 20 below the maximum, the cap lies 4 above the average at 10% used and 12
  // above it at 40%.
  return std::min(qp, static_cast<int>(avgqp + 0.5) + static_cast<int>((kOrcRcMaxQp - qbase) * reach + 0.5));
}

int OrcRcTm5PictureP_B(OrcRcTm5& controller, const OrcRcCpbModel* buffer) {
  int qp;
  // The first P picture after an intra one takes over its QP, and the flag is cleared for the
  // next. lastPQp is set along with it because OrcRcTm5CpbQpLimit measures from there.
  if (std::exchange(controller.b.iCoded, false)) {
    qp = controller.lastPQp = controller.lastIQp;
  } else {
    qp = controller.lastPQp + QpStepFromLastP(controller, buffer);
  }
  if (controller.params.sceneHints) qp = OrcRcTm5LimitAfterScene(controller, qp, 0.15f);
  if (buffer) qp = OrcRcTm5CpbQpLimit(controller, qp, StateOf(*buffer, controller.gop));

  qp = OrcRcTm5FinishP(controller, qp);
  controller.b.lastPQr = UnmodulatedQuantiser(qp, controller.picture.picnormact);
  return qp;
}

int OrcRcTm5PictureB_B(OrcRcTm5& controller) {
  return OrcRcTm5FinishB(controller,
                         OrcRcTm5FollowReferences(controller, OrcRcTm5VirtualBufferQp(controller, 0), true));
}

}  // namespace

int OrcRcTm5BufferUse(const OrcRcCpbModel* buffer) {
  if (!buffer || buffer->cpbSizeTicks_ <= 0) return 100;
  // Multiplies before the division to keep the fraction: a size of 1000 and a margin of 250 give
  // 75. A margin above the size gives a negative share.
  const int64_t percent = (buffer->cpbSizeTicks_ - buffer->last_.Margin()) * 100 / buffer->cpbSizeTicks_;
  return static_cast<int>(std::clamp<int64_t>(percent, INT16_MIN, INT16_MAX));
}

int OrcRcTm5RulesB(OrcRcTm5& controller, const OrcRcCpbModel* buffer) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  if (picture.kind == Kind::kB) return OrcRcTm5PictureB_B(controller);
  return picture.kind == Kind::kI || picture.sceneChange ? OrcRcTm5PictureI_B(controller, buffer)
                                                         : OrcRcTm5PictureP_B(controller, buffer);
}

}  // namespace orcane
