// The parts of the TM5 controllers: the bit allocation, and each controller's rules that give a picture its QP.
#pragma once

#include <cstdint>

#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/encoder/ratecontrol/tm5_state.h"

namespace orcane {

// How much coarser B pictures are quantised than I pictures. The factor of P pictures, Kp, is 1.
inline constexpr double kOrcRcTm5Kb = 1.4;

// A virtual buffer that holds the reaction parameter gives this quantiser.
inline constexpr double kOrcRcTm5FullQuantiser = 31;

// Starts a new group where one is due, or else gives the picture in hand its share of what is left. `buffer` is null
// or active, here and below.
void OrcRcTm5AllocGop(OrcRcTm5& controller, bool interlaced, const OrcRcCpbModel* buffer);

// The rules give the QP of the picture in hand.
int OrcRcTm5RulesA(OrcRcTm5& controller);
int OrcRcTm5RulesB(OrcRcTm5& controller, const OrcRcCpbModel* buffer);

// The share of the buffer that the frames coded so far have used up, in percent; 100 without a buffer.
int OrcRcTm5BufferUse(const OrcRcCpbModel* buffer);

// Controller A's buffer, for the rates in use.
void OrcRcTm5SizeBuffer(OrcRcTm5& controller);

// The steps that the rules share.

// Adds the last picture's excess to the virtual buffer of the kind in hand, and gives the QP that its level asks for.
// A buffer that runs empty starts again at `refill`.
int OrcRcTm5VirtualBufferQp(OrcRcTm5& controller, double refill);

// Moves `qp` one step towards the texture model's QP when that is at least four away.
inline int OrcRcTm5NudgeToModel(int qp, int modelQp) { return qp + std::clamp(modelQp - qp, -4, 4) / 4; }

// The QP of an entry of fitInvQp.
inline int OrcRcTm5QpOf(float reciprocal) { return static_cast<int>(1.0 / reciprocal + 0.1); }

// The higher QP of the last two P pictures.
inline int OrcRcTm5AnchorQp(const OrcRcTm5& controller) {
  return OrcRcTm5QpOf(std::min(controller.fitInvQp[2], controller.fitInvQp[3]));
}

// That of a B picture's references, or a little more where `Qj` asks for it.
int OrcRcTm5FollowReferences(const OrcRcTm5& controller, int Qj, bool mayFollowIPicture);

// Keeps the first three pictures after a scene change from being much finer than its I picture.
int OrcRcTm5LimitAfterScene(OrcRcTm5& controller, int qp, float ratio);

// These three apply the last limits, and remember the result.
int OrcRcTm5FinishI(OrcRcTm5& controller, int qp);
int OrcRcTm5FinishP(OrcRcTm5& controller, int qp);
int OrcRcTm5FinishB(OrcRcTm5& controller, int qp);

}  // namespace orcane
