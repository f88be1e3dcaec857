// The work that the pre-analysis does on each picture by itself: first the filters, then the measures.
#pragma once

#include "orcane/encoder/preanalysis/analysed_picture.h"
#include "orcane/encoder/preanalysis/filters/block_diffusion.h"
#include "orcane/encoder/preanalysis/filters/flat_denoise.h"
#include "orcane/encoder/preanalysis/filters/smoothing.h"
#include "orcane/encoder/ratecontrol/rate_model.h"
#include "orcane/encoder/settings.h"

namespace orcane {

inline constexpr uint16_t kOrcMaxBlurStrength = 2048;

constexpr uint16_t OrcPreClampStrength(uint32_t strength) {
  return strength < kOrcMaxBlurStrength ? static_cast<uint16_t>(strength) : kOrcMaxBlurStrength;
}

// What one job keeps from the first stage to the second, and its scratch space. Only the filters in use have any.
struct OrcPreWork {
  OrcPreSmoothingRows smoothing;
  OrcBuffer<uint8_t> filterRows;
  OrcPreFilterState filterState;
  OrcPicturePlanes denoised;  // With wsadDenoise the measures are taken from this copy; the source itself is coded.
  OrcDiffuseCtx flatDenoise;
};

[[nodiscard]] OrcStatus OrcPreWorkCreate(OrcPreWork& work, const OrcEncoderSettings& settings);

struct OrcPreStageArgs {
  OrcAnalysedPicture* framePtr = nullptr;
  const OrcPicturePlanes* prevFramePtr = nullptr;  // The previous input picture, whose borders the second stage fills.
  const OrcPicturePlanes* motionRefPtr = nullptr;  // The last one that was not skipped.
  bool fInitialPass = true;                        // No plan is being applied.
  OrcPreDenoiseParams denoise;
  int denoisePhase = 0;
};

bool OrcPreStageDenoiseNeeded(const OrcPreStageArgs& args, const OrcEncoderSettings& settings);

void OrcPreStageDenoise(const OrcPreStageArgs& args, const OrcEncoderSettings& settings, OrcPreWork& work);

// The earlier pictures must have been through the first stage.
void OrcPreStageAnalyse(const OrcPreStageArgs& args, const OrcEncoderSettings& settings, const OrcPreWork& work);

}  // namespace orcane
