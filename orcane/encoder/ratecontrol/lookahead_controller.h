// The look-ahead rate controller. It models a picture's residual bits as complexity / qscale, learns the factor from
// the pictures coded, and leans against the bits spent beyond the budget. Per picture: OrcRcLaPushFrame from the
// pre-analysis, well ahead; ComputePicQp; then OrcRcLaUpdate once it is coded. Calls must not overlap.
#pragma once

#include <cstdint>

#include "orcane/encoder/ratecontrol/complexity_ring.h"
#include "orcane/encoder/ratecontrol/rate_picture.h"
#include "orcane/encoder/settings.h"

namespace orcane {

// Means of qscale x residual bits / complexity: over the stream, and locally since the last intra picture.
struct OrcRcLaModel {
  double complexitySum_ = 0;
  double complexityLocalSum_ = 0;
  double complexityStatisticAvgD_ = 0;
  double complexityStatisticLocalAvgD_ = 0;
  double avgBitsPerFrame_ = 0;  // At set-up.
  uint32_t nFramesSoFar_ = 0;
  uint32_t nFramesSoFarWnoMotion_ = 0;
  int64_t nFramesSoFarInGOP_ = -1;  // The picture that starts a group is number 0, and stays out of the local mean.
  uint32_t nFramesNoMotionInGOP_ = 0;
  uint32_t nOverflowFrames_ = 0;
  double overflowFraction_ = 0;  // Of the last group.
  uint64_t frameCount_ = 0;      // Of the whole stream.
};

struct OrcRcLookahead {
  static constexpr int kStartQp = 23;

  double bitRate_ = 0;  // These two follow each picture.
  double frameRate_ = 0;
  double settingsFrameRate_ = 0;
  uint32_t keyInterval_ = 0;
  bool frameThreaded_ = false;

  // A decaying mean of the bits that a picture spends outside its residual.
  double syntaxWeight_ = 0.01;
  double syntaxBitsSum_ = 0;
  double avgNumBitsUsedForSyntax_ = 0;

  int64_t bitErr_ = 0;  // Bits spent beyond the budget.
  uint32_t numFramesCoded_ = 0;
  int lastRefQp_ = kStartQp;   // Of the last I or P picture,
  bool prevRefIntra_ = false;  // and whether that was an I picture or a scene change.
  bool pSeen_ = false;

  // The picture planned last.
  uint32_t currIdx_ = 0;
  int qp_ = kStartQp;
  bool isIntra_ = false;
  bool rcSceneChange_ = false;

  OrcRcLaModel model_;
  OrcRcLaRing ring_;
};

// Six QP steps double the qscale; QP 12 is 0.85.
double OrcRcLaQpToQscale(double qp);
double OrcRcLaQscaleToQp(double qscale);

[[nodiscard]] OrcStatus OrcRcLaInit(OrcRcLookahead& controller, const OrcEncoderSettings& settings);

// Frames between intra pictures.
uint32_t OrcRcLaKeyInterval(const OrcEncoderSettings& settings);

inline void OrcRcLaPushFrame(OrcRcLookahead& controller, const OrcRcLaMeasures& measures, uint32_t displayOdrIdx) {
  OrcRcLaStoreComplexity(controller.ring_, measures, displayOdrIdx);
}

// The picture's QP, 12..51. `ref0` and `ref1` are the first pictures of its two lists, or null; of them only kind,
// displayOdrIdx and qp are read.
int ComputePicQp(OrcRcLookahead& controller, const OrcRcPicture& picture, const OrcRcPicture* ref0,
                 const OrcRcPicture* ref1);

// `picture.qp` is the QP that it was coded with, and `textureBits` the residual's share of `bits`.
void OrcRcLaUpdate(OrcRcLookahead& controller, const OrcRcPicture& picture, uint32_t bits, uint32_t textureBits);

void OrcRcLaModelUpdate(OrcRcLaModel& model, double qscale, double complexity, double textureBits, bool learn);

// Ten frame budgets, and whether a picture is larger than that.
uint32_t OrcRcLaOversizeLimit(const OrcRcLookahead& controller);
bool OrcRcLaIsOversized(const OrcRcLookahead& controller, uint32_t bits);

}  // namespace orcane
