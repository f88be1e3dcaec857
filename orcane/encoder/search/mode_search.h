// The motion search of the normal path, in whichever of its two forms the settings ask for.
#pragma once

#include "orcane/encoder/search/full_search.h"
#include "orcane/encoder/search/window_search.h"
#include "orcane/encoder/settings.h"

namespace orcane {

class OrcMeModeSearch {
 public:
  [[nodiscard]] OrcStatus Init(const OrcEncoderSettings& settings);

  // `state` has its fields for the slice.
  [[nodiscard]] OrcStatus StartSlice(const OrcMeSearchRecord& state, const OrcMeWindowRules& rules, bool smallBlocks);

  // The arguments outlive the macroblock. `direct` is its direct motion, if it has any.
  void StartMb(const OrcMeMb& mb, double lambda, const OrcPartMotion* direct);

  // Before the second look at the quadrants, the one that may split them.
  void OrcMeWindowSearchSubPrepare();

  OrcMeModeMotion Search(const OrcMeMode& mode);

 private:
  bool usesWindow_ = false;
  OrcMeSearchRecord state_;
  OrcMeWindowRules rules_;
  bool smallBlocks_ = false;
  OrcMeFullSearch full_;
  OrcMeWindowSearch window_;
};

}  // namespace orcane
