// What the frame-type decision remembers from picture to picture, and the two ways in which it picks a type: by
// counting through a pattern, or by the steadiness of the motion.
#pragma once

#include <cstdint>

#include "orcane/encoder/preanalysis/analysed_picture.h"

namespace orcane {

struct OrcGopChoice {
  OrcFrameType type = OrcFrameType::kIdr;
  int layer = 0;
};

// A key picture that the motion analysis has yet to place.
enum class OrcGopIdrState { kNone, kDue, kDueNext, kDueAfterAnchor };
enum class OrcGopIState { kNone, kDue, kDueAtAnchor };

struct OrcGopDecider {
  // From the settings. A period of 0 never runs out.
  uint32_t idrPeriod_ = 0;
  uint32_t iPeriod_ = 0;
  float idrInterval_ = 0;  // Seconds.
  int bFrames_ = 0;        // Pictures between anchors.
  int levels_ = 1;
  int nonRefKind_ = 0;          // The settings' pInsteadOfB.
  bool bSlicesAllowed_ = true;  // By the profile.
  bool keyGuard_ = false;       // No non-reference picture is promoted soon after an I picture.

  uint32_t lastIdrFrame_ = 0;
  uint32_t lastIFrame_ = 0;
  uint32_t lastIdrTime_ = 0;
  OrcGopChoice lastChoice_;  // For a frame or a first field.

  // The patterns.
  int bRun_ = 0;
  int patternPos_ = 0;

  // The motion analysis. Its buffers are empty when it is off.
  OrcPicturePlanes lastReference_;  // A copy: the picture itself may be coded, in place, before the run ends.
  bool hasReference_ = false;
  OrcMbAnalysisMap motionMap_;   // Of the newest picture against lastReference_.
  OrcBuffer<int16_t> mbMotion_;  // The displacements of the first picture after the anchor.
  int64_t meanMotion_ = 0;       // Per picture of distance.
  int analysisCount_ = 0;        // The newest picture's distance from the anchor.
  OrcGopIdrState idrState_ = OrcGopIdrState::kNone;
  OrcGopIState iState_ = OrcGopIState::kNone;
};

// What bears on a picture's place in a pattern.
struct OrcGopCues {
  bool sceneCut = false;
  bool allowKeys = true;           // Otherwise only the first picture is one.
  uint32_t nextCost = UINT32_MAX;  // The frameCost_ of the next picture.
};

// An anchor after every bFrames_ non-reference pictures.
OrcGopChoice OrcGopPickTypeSimple(OrcGopDecider& gop, const OrcAnalysedPicture& picture, const OrcGopCues& cues);

// A pyramid of levels_ temporal layers.
OrcGopChoice OrcGopPickTypeHierarchical(OrcGopDecider& gop, const OrcAnalysedPicture& picture, const OrcGopCues& cues);

// For a plan's first pass: no key picture but the first, and B pictures only with `bInPattern`.
OrcGopChoice OrcGopPickType(const OrcGopDecider& gop, const OrcAnalysedPicture& picture, bool bInPattern);

struct OrcGopAnalysisCues {
  bool sceneCut = false;
  bool keysWaitForAnchor = false;  // A key picture that falls due does not cut a run of B pictures short.
  int longestRun = 0;              // Of B pictures; no run is longer than four.
};

// B pictures for as long as motionMap_ shows steady motion.
OrcGopChoice OrcGopDecideAnalysed(OrcGopDecider& gop, const OrcAnalysedPicture& picture,
                                  const OrcGopAnalysisCues& cues);

// Restarts the periods that an I or IDR picture restarts.
void OrcGopNoteKeyPicture(OrcGopDecider& gop, const OrcAnalysedPicture& picture, OrcFrameType type);

constexpr bool OrcGopPeriodEnds(uint32_t distance, uint32_t period) { return period != 0 && distance % period == 0; }

}  // namespace orcane
