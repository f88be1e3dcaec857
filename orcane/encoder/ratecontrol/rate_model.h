// The log of a whole run of frames, which one pass writes and from which the next is planned. Arrays named ...OfFrame_
// are indexed by display index, and those named ...OfUnit_ by decode index.
#pragma once

#include <cstdint>

#include "orcane/encoder/preanalysis/frame_type.h"
#include "orcane/encoder/ratecontrol/qp_state.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/memory.h"

namespace orcane {

inline constexpr double kOrcRcNoPsnr = 999.0;
inline constexpr uint16_t kOrcRcMaxMeasure = 32766;

// The smoothing of one frame.
struct OrcPreDenoiseParams {
  uint8_t diffusionIterations = 0;
  uint8_t blurIterations = 0;
  uint16_t blurStrength = 0;
};

// Decode indices, both inclusive.
struct OrcRcUnitRange {
  uint32_t first = 0;
  uint32_t last = 0;

  uint32_t Count() const { return last - first + 1; }
};

// What a pass adds up, and OrcRcModelReset clears.
struct OrcRcPassTotals {
  uint32_t numFramesLogged_ = 0;  // Also the next decode index.
  uint64_t sumBits_ = 0;
  uint64_t sumRefBits_ = 0;
  int64_t sumQp_ = 0;
  uint64_t sumWeightedQp_ = 0;  // Each QP weighs the percentage of macroblocks that were not skipped.
  uint64_t sumQpWeights_ = 0;
  uint64_t sumSkipPct_ = 0;
  int64_t sumDurations_ = 0;
  uint64_t durationRateProduct_ = 0;  // The first frame's duration times its frameRateX1024_.
  uint32_t avgQpX1024_ = 0;
  uint32_t avgWeightedQpX1024_ = 0;
  bool fPlanTooHigh_ = false;
};

struct OrcRcModel : OrcRcPassTotals {
  OrcRcUnitRange AllUnits() const { return {0, maxNumFrames_ - 1}; }
  OrcFrameType TypeOfUnit(uint32_t unit) const { return frameTypeOfFrame_[displayOdrIdxOfUnit_[unit]]; }

  uint32_t maxNumFrames_ = 0;
  uint32_t planMode_ = 0;
  bool fPlanned_ = false;  // Sizes and QPs were planned in advance, and logging leaves them alone.
  uint8_t qpStepPerLevel_ = 0;
  uint8_t nonRefQpOffset_ = 0;
  uint32_t frameRateX1024_ = 0;
  uint32_t avgSkipPct_ = 0;

  // From coding.
  OrcBuffer<uint32_t> decodeOdrIdxOfFrame_;
  OrcBuffer<uint32_t> displayOdrIdxOfUnit_;
  OrcBuffer<uint32_t> bitsOfUnit_;
  OrcBuffer<uint32_t> prevPassBitsOfUnit_;
  OrcBuffer<int8_t> qpOfUnit_;
  OrcBuffer<int8_t> prevPassQpOfUnit_;  // kOrcRcNoQp before the second pass.
  OrcBuffer<float> frameRateOfUnit_;
  OrcBuffer<int64_t> timeOfFrame_;
  OrcBuffer<uint8_t> skipPctOfFrame_;
  OrcBuffer<uint8_t> intraPctOfFrame_;
  OrcBuffer<double> psnrOfFrame_;  // kOrcRcNoPsnr: not measured.
  OrcBuffer<bool> idrFlagOfFrame_;

  // From the pre-analysis. Measures are at most kOrcRcMaxMeasure.
  OrcBuffer<OrcFrameType> frameTypeOfFrame_;
  OrcBuffer<OrcTemporalLayers> temporalLevelOfFrame_;
  OrcBuffer<bool> groupStartOfFrame_;  // A scene cut.
  OrcBuffer<OrcPreDenoiseParams> denoiseOfFrame_;
  OrcBuffer<uint16_t> measureOfFrame_;   // complexityRoot_.
  OrcBuffer<uint16_t> measure2OfFrame_;  // frameCost_ and weightedDevRoot_; empty unless frame types are planned anew.
  OrcBuffer<uint16_t> measure3OfFrame_;

  // From planning.
  OrcRcQpState qpState_;
  int16_t measureMean_ = -1;
  uint16_t measureDev_ = 0;
  uint16_t measureP70_ = 0;
  uint32_t numSegments_ = 0;
  OrcBuffer<uint8_t> levelOfFrame_;    // Quality levels, 5..11.
  OrcBuffer<int32_t> bitsAdjOfFrame_;  // What repairs have added to the measure,
  OrcBuffer<int8_t> qpOffsetOfFrame_;  // and to the QP.
};

// A coded frame.
struct OrcRcLoggedFrame {
  uint32_t displayOdrIdx = 0;
  int32_t time = 0;  // Both in the input's time base.
  int32_t duration = 0;
  float frameRate = 0;
  uint32_t bits = 0;
  int qp = 0;
  bool isReference = false;
  uint8_t skipPct = 0;
  uint8_t intraPct = 0;
};

// `frames` must be at least 1. After a failure the model is empty.
[[nodiscard]] OrcStatus OrcRcModelCreate(OrcRcModel& model, uint32_t frames, const OrcEncoderSettings& settings);

inline void OrcRcModelReset(OrcRcModel& model) { static_cast<OrcRcPassTotals&>(model) = {}; }
inline void OrcRcModelFree(OrcRcModel& model) { model = {}; }

// A frame beyond the capacity, by either index, is ignored.
void OrcRcModelAddFrame(OrcRcModel& model, const OrcRcLoggedFrame& frame);

// Logs a frame that is not coded again, with the size and the QP that the next decode index has already.
void OrcRcModelAddPlanned(OrcRcModel& model, int32_t duration, bool isReference);

// The bits of the decode indices first..last; 0 when that is no range within the capacity.
uint64_t OrcRcStatsSumRange(const OrcRcModel& model, uint32_t first, uint32_t last);

}  // namespace orcane
