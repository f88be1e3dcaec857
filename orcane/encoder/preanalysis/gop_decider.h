// The frame-type decision. Without a plan it types each picture as it passes. While a plan is recorded its decisions
// go into the plan and the pictures get plain types; later passes take the types from the plan.
#pragma once

#include "orcane/encoder/preanalysis/gop_state.h"
#include "orcane/encoder/preanalysis/pre_plan.h"
#include "orcane/encoder/settings.h"

namespace orcane {

// The queued pictures that one decision may look at or retype. Any of them may be null. The patterns decide the
// current picture, and the motion analysis the newest one.
struct OrcGopPictures {
  OrcAnalysedPicture* previous = nullptr;
  OrcAnalysedPicture* current = nullptr;
  OrcAnalysedPicture* next = nullptr;
  OrcAnalysedPicture* secondNewest = nullptr;
  OrcAnalysedPicture* newest = nullptr;
};

[[nodiscard]] OrcStatus OrcGopDeciderInit(OrcGopDecider& gop, const OrcEncoderSettings& settings);

void OrcGopDecideFrame(OrcGopDecider& gop, const OrcEncoderSettings& settings, const OrcPrePlan& plan,
                       const OrcGopPictures& pictures);

// Whether the decision has made the picture a reference; while recording, that is in the plan.
bool OrcGopIsReference(const OrcPrePlan& plan, const OrcAnalysedPicture& picture);

}  // namespace orcane
