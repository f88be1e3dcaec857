// The pre-analyser stands between the frame entry and the frame store. It filters and measures every input picture,
// keeps it until enough later ones are known, and hands it back, in input order, once its frame type is final.
#pragma once

#include <memory>
#include <span>

#include "orcane/encoder/preanalysis/analysed_picture.h"
#include "orcane/encoder/preanalysis/pre_plan.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/job_runner.h"

namespace orcane {

struct OrcPreAnalyzer;
struct OrcRcLookahead;

// Gives the pictures that it still holds back to their pool, which must therefore outlive it.
struct OrcPreAnalyzerDestroy {
  void operator()(OrcPreAnalyzer* pre) const;
};
using OrcPreAnalyzerPtr = std::unique_ptr<OrcPreAnalyzer, OrcPreAnalyzerDestroy>;

// `runner` and `rateCtl` are borrowed. `rateCtl` is null unless the look-ahead controller is in use.
[[nodiscard]] OrcStatus OrcPreAnalyzerCreate(OrcPreAnalyzerPtr& pre, const OrcEncoderSettings& settings,
                                             OrcJobRunner& runner, OrcRcLookahead* rateCtl);

// Takes one picture, or null to drain. The picture's inUse flag stays set until the analysis no longer looks back at
// it. `released` is what this call hands back, valid until the next one. After a failure the picture has not been
// taken.
[[nodiscard]] OrcStatus OrcPreAnalyzerSubmit(OrcPreAnalyzer& pre, const OrcPrePlan& plan, OrcAnalysedPicture* picture,
                                             std::span<OrcAnalysedPicture* const>& released);

// Whether a picture has yet to be handed back. A draining call may well release none while this holds.
bool OrcPreAnalyzerHasPending(const OrcPreAnalyzer& pre);

// The most pictures that it keeps from their pool at a time.
int OrcPreAnalyzerMaxHeld(const OrcPreAnalyzer& pre);

}  // namespace orcane
