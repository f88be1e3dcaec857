/*
 * Decides the type of a picture from the motion in motionMap_ and from the key pictures that are
 * due. OrcGopDecideAnalysed first updates the due states, then picks a type, and then notes a key
 * picture, which clears those states. analysisCount_ links the calls: it is the distance from the
 * last picture that was not B, so pictures must come one by one in display order. Motion is
 * compared with that just after this anchor, kept in mbMotion_.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "orcane/encoder/preanalysis/gop_state.h"

namespace orcane {
namespace {

using Type = OrcFrameType;

constexpr int kLongestRun = 4;
constexpr float kStillCorrelation = 0.999f;
constexpr float kUnsteadyDeviation = 2.0f;  // Samples per picture.
constexpr double kScatteredAngles = 0.005;

// Rounds to whole samples, halves upwards: 2 gives 1, -2 gives 0 and -3 gives -1.
int NearestSample(int quarterSamples) { return (quarterSamples + 2) >> 2; }

void OrcGopKeyState(OrcGopDecider& gop, const OrcAnalysedPicture& picture, bool keysWaitForAnchor) {
  if (picture.displayOdrIdx == 0) return;
  const uint32_t idrDistance = picture.displayOdrIdx - gop.lastIdrFrame_;
  const bool idrPeriodEnds = OrcGopPeriodEnds(idrDistance, gop.idrPeriod_);
  if (keysWaitForAnchor) {
    // The IDR picture waits until analysisCount_ is 1, right after an anchor, so that it does not
    // cut into a run of B pictures.
    if (idrPeriodEnds || picture.forceKeyFrame) gop.idrState_ = OrcGopIdrState::kDueAfterAnchor;
  } else if (!idrPeriodEnds && OrcGopPeriodEnds(idrDistance + 1, gop.idrPeriod_)) {
    // If the period ends at distance 30, distance 29 comes here and gives a P picture, an anchor
    // for the B pictures before it. The next picture then finds kDueNext and becomes the IDR
    // picture.
    gop.idrState_ = OrcGopIdrState::kDueNext;
  } else if (idrPeriodEnds || picture.forceKeyFrame || gop.idrState_ == OrcGopIdrState::kDueNext) {
    gop.idrState_ = OrcGopIdrState::kDue;
  }
  if (OrcGopPeriodEnds(picture.displayOdrIdx - gop.lastIFrame_, gop.iPeriod_)) {
    gop.iState_ = keysWaitForAnchor ? OrcGopIState::kDueAtAnchor : OrcGopIState::kDue;
  }
}

// Sets meanMotion_, and gives how far the motion is from a steady continuation of that just after the anchor.
float OrcGopMotionMean(OrcGopDecider& gop) {
  const OrcMbAnalysisMap& map = gop.motionMap_;
  int64_t sum = 0;
  float deviation = 0;
  for (int i = 0; i < map.mbCount; ++i) {
    const OrcMv mv = map.summaries[i].mv[0];
    const int length = NearestSample(mv.x) + NearestSample(mv.y);
    sum += length;
    if (gop.analysisCount_ == 1) gop.mbMotion_[i] = static_cast<int16_t>(length);
    // A block that moved 3 samples at count 1 should have moved 6 at count 2. A length of 8 adds 2
    // here, which the divisor turns into 1 per picture.
    deviation += static_cast<float>(std::abs(length - gop.mbMotion_[i] * gop.analysisCount_));
  }
  const int divisor = gop.analysisCount_ * map.mbCount;
  gop.meanMotion_ = sum / divisor;
  return deviation / static_cast<float>(divisor);
}

float OrcGopMotionAngleVar(const OrcMbAnalysisMap& map, const OrcPicturePlanes& planes) {
  float sum = 0;
  float sumOfSquares = 0;
  for (const OrcMbMotionSummary& summary : map.summaries) {
    const OrcMv mv = summary.mv[0];
    const auto angle = static_cast<float>(std::atan(NearestSample(mv.y) / (NearestSample(mv.x) + 0.00001)));
    sum += angle;
    sumOfSquares += angle * angle;
  }
  return (sumOfSquares - sum) / static_cast<float>(std::max(planes.width * planes.height - 1, 1));
}

bool MotionIsSteady(OrcGopDecider& gop, const OrcAnalysedPicture& picture) {
  if (gop.analysisCount_ == 1) {
    // mbMotion_ may stay as it was here: the picture becomes P, so the next one has the count 1
    // again and can set it.
    if (gop.meanMotion_ != 0 && OrcGopMotionAngleVar(gop.motionMap_, picture.planes) > kScatteredAngles) return false;
    OrcGopMotionMean(gop);
    return true;
  }
  const float deviation = OrcGopMotionMean(gop);
  return picture.prevCorrelation_ < kStillCorrelation && gop.meanMotion_ != 0 && deviation < kUnsteadyDeviation;
}

Type ChooseType(OrcGopDecider& gop, const OrcAnalysedPicture& picture, const OrcGopAnalysisCues& cues) {
  if (picture.displayOdrIdx == 0 || gop.idrPeriod_ == 1) return Type::kIdr;
  if (picture.forceAnchor || gop.idrState_ == OrcGopIdrState::kDueNext) return Type::kP;
  if (gop.idrState_ == OrcGopIdrState::kDue) return Type::kIdr;
  if (gop.iState_ == OrcGopIState::kDue) return Type::kI;
  if (cues.sceneCut) return Type::kP;
  if (gop.analysisCount_ == 0) return Type::kI;
  if (gop.analysisCount_ == 1 && gop.idrState_ == OrcGopIdrState::kDueAfterAnchor) return Type::kIdr;
  // With a longest run of 2, the counts 1 and 2 may be B pictures and the count 3 is an anchor.
  if (gop.analysisCount_ > std::min(cues.longestRun, kLongestRun) || !gop.bSlicesAllowed_) return Type::kP;
  return MotionIsSteady(gop, picture) ? Type::kBNonRefLevel1 : Type::kP;
}

}  // namespace

OrcGopChoice OrcGopDecideAnalysed(OrcGopDecider& gop, const OrcAnalysedPicture& picture,
                                  const OrcGopAnalysisCues& cues) {
  OrcGopKeyState(gop, picture, cues.keysWaitForAnchor);
  Type type = ChooseType(gop, picture, cues);
  if (type == Type::kP && gop.iState_ == OrcGopIState::kDueAtAnchor) type = Type::kI;

  OrcGopNoteKeyPicture(gop, picture, type);
  const bool isB = type == Type::kBNonRefLevel1;
  gop.analysisCount_ = isB ? gop.analysisCount_ + 1 : 1;
  return {type, isB ? 1 : 0};
}

}  // namespace orcane
