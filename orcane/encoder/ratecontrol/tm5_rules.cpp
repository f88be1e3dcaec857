#include "orcane/encoder/ratecontrol/tm5_rules.h"

#include <algorithm>

#include "orcane/encoder/ratecontrol/linear_fit.h"
#include "orcane/encoder/ratecontrol/tm5_quantiser.h"

namespace orcane {
namespace {

constexpr uint32_t kPicturesLimitedAfterScene = 3;

int ClipPictureQp(int qp) { return std::clamp(qp, kOrcRcMinQp, kOrcRcMaxQp); }

}  // namespace

int OrcRcTm5VirtualBufferQp(OrcRcTm5& controller, double refill) {
  const OrcRcTm5PicInfo& picture = controller.picture;
  OrcRcTm5KindState& kind = controller.Of(picture.kind);
  kind.d += kind.Excess();
  if (kind.d < 0) kind.d = refill;
  if (picture.kind == OrcRcPictureKind::kI) kind.d = OrcRcRound1024(kind.d);
  // A level equal to `r` gives 31 and half of it 15.5, before the picture's activity scales the
  // result.
  const double Qr = OrcRcRound1024(kind.d * kOrcRcTm5FullQuantiser / controller.r);
  return OrcRcTm5QpFromQr(controller.params, picture.kind, OrcRcRound1024(Qr * picture.picnormact), kind.prevcodqp);
}

int OrcRcTm5FollowReferences(const OrcRcTm5& controller, int Qj, bool mayFollowIPicture) {
  // Holds for the first M - 1 B pictures after the first P picture, while fitInvQp has only one
  // real QP in it.
  const bool firstRun = controller.P.count == 1 && controller.B.count + 1 < static_cast<uint32_t>(controller.params.M);
  const int higher =
      mayFollowIPicture && firstRun ? std::max(controller.lastPQp, controller.lastIQp) : OrcRcTm5AnchorQp(controller);
  const int reference = std::clamp(higher, 2, kOrcRcMaxQp);
  return reference + std::clamp(Qj - reference, 0, OrcRcTm5BIncrement(OrcRcTm5RateClasses(controller)));
}

int OrcRcTm5LimitAfterScene(OrcRcTm5& controller, int qp, float ratio) {
  if (controller.sceneLimitCount >= kPicturesLimitedAfterScene) return qp;
  // P and B pictures draw on the same count, and one whose QP needs no limit uses up a turn too.
  ++controller.sceneLimitCount;
  return qp < controller.lastIQp ? OrcRcTm5ClipQpStep(qp, controller.lastIQp, ratio) : qp;
}

int OrcRcTm5FinishI(OrcRcTm5& controller, int qp) {
  if (controller.params.sceneHints) {
    if (controller.picture.sceneChange) {
      controller.sceneLimitCount = 0;
    } else {
      qp = OrcRcTm5ClipQpStep(qp, controller.lastPQp, 0.2f);
    }
  }
  return controller.lastIQp = ClipPictureQp(qp);
}

int OrcRcTm5FinishP(OrcRcTm5& controller, int qp) {
  controller.lastPQp = ClipPictureQp(qp);
  OrcRcTm5HistoryPush(controller.fitInvQp, OrcRcTm5Reciprocal(static_cast<float>(controller.lastPQp)));
  return controller.lastPQp;
}

int OrcRcTm5FinishB(OrcRcTm5& controller, int qp) {
  if (controller.params.sceneHints) {
    qp = controller.picture.sceneChange ? OrcRcTm5ClipQpStep(qp, controller.lastPQp, 0.1f)
                                        : OrcRcTm5LimitAfterScene(controller, qp, 0.2f);
  }
  return ClipPictureQp(qp);
}

}  // namespace orcane
