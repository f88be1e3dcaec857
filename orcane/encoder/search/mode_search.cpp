/*
 * Chooses one of two search objects from the settings and forwards the later calls to it. Init
 * must come first, then StartSlice, which copies the slice's state, and StartMb, which completes
 * that copy for the macroblock before the chosen search sees it.
 */
#include "orcane/encoder/search/mode_search.h"

namespace orcane {
namespace {

// A wider window would add only vectors that no level allows, or that find nothing but the picture's repeated edge.
int UsefulRange(const OrcEncoderSettings& settings, uint32_t range) {
  // A picture 176 wide and 144 high gives 176 + 32 = 208 samples; one 1920 wide gives 1952, and
  // the vector limit of 2047 / 4 = 511 takes over.
  const int extent = std::max(settings.width, settings.codedHeight) + 2 * kMbSize;
  return static_cast<int>(std::min<uint32_t>(range, std::min(extent, kMaxMvComponent / 4)));
}

}  // namespace

OrcStatus OrcMeModeSearch::Init(const OrcEncoderSettings& settings) {
  using enum OrcSearchMode;
  const OrcSearchMode mode = settings.searchMode;
  const int range = UsefulRange(settings, mode == kExhaustive ? settings.searchRange : settings.searchMargin);
  const int step = mode == kCoarseExhaustive || mode == kCoarseWindow ? 2 : 1;
  usesWindow_ = mode == kCoarseWindow || mode == kWindow;
  if (usesWindow_) return window_.OrcMeWindowSearchInit(range, step);
  const bool useAnalysis = mode == kLocalExhaustive || mode == kCoarseExhaustive;
  // The comparison relies on the order of the enumerators: modes from kSubSampleOnly on scan no
  // window.
  return full_.Init(range, step, useAnalysis, mode < kSubSampleOnly);
}

OrcStatus OrcMeModeSearch::StartSlice(const OrcMeSearchRecord& state, const OrcMeWindowRules& rules, bool smallBlocks) {
  state_ = state;
  rules_ = rules;
  smallBlocks_ = smallBlocks;
  return usesWindow_ ? OrcOk : full_.OrcMeFullBuffersCreate(*state.slice);
}

void OrcMeModeSearch::StartMb(const OrcMeMb& mb, double lambda, const OrcPartMotion* direct) {
  OrcMeSearchMbSetup(state_, mb, lambda, direct);
  if (usesWindow_) {
    window_.OrcMeWindowSearchMb(state_, rules_);
  } else {
    full_.StartMb(state_, smallBlocks_);
  }
}

void OrcMeModeSearch::OrcMeWindowSearchSubPrepare() {
  // The exhaustive form has nothing to prepare, since it tries the splits within Search itself.
  if (usesWindow_) window_.OrcMeSubMbDecide();
}

OrcMeModeMotion OrcMeModeSearch::Search(const OrcMeMode& mode) {
  return usesWindow_ ? window_.OrcMeWindowApplyCandidate(mode) : full_.OrcMeSearchMb(mode);
}

}  // namespace orcane
