// The last stage of the option parser: settings that follow from others, and combinations that are refused.
#include <algorithm>

#include "orcane/api/option_state.h"

namespace orcane {
namespace {

using State = OrcOptionState;

// Splits each frame into two pictures of half the height, so the B count doubles: 2 B frames
// become 4 B pictures. A height divisible by 4 leaves each field an even number of lines.
OrcStatus DeriveFieldCoding(State& s) {
  if (s.height % 4 != 0) return OrcApiRejectOptions();
  s.bPictures = static_cast<uint8_t>(2 * s.bFrames);
  s.codedHeight = static_cast<int16_t>(s.height / 2);
  s.refCount = std::max<int8_t>(s.refCount, 4);

  // A key frame is followed by whole groups of two field pairs.
  if (s.keyInterval == 0 || s.keyInterval == kOrcNoPeriod) s.keyInterval = 63;
  const int64_t interval = static_cast<int32_t>(s.keyInterval);
  // Trims the interval to the form 2 + 4n. 64 has an excess of 2 and becomes 62, while 30 already
  // fits. Intervals of 3, 4 and 5 would shrink to 2 and are raised to 6 instead; 1 and 2 stay as
  // they are.
  const int64_t excess = (interval - 2) % 4;
  if (excess != 0 && interval != 1 && interval < kOrcNoPeriod) {
    s.keyInterval = static_cast<uint32_t>(std::max<int64_t>(interval - excess, 6));
  }
  if (static_cast<int32_t>(s.iPeriod) < static_cast<int32_t>(kOrcNoPeriod)) s.iPeriod = kOrcNoPeriod;
  return OrcOk;
}

void DeriveTools(State& s) {
  // Has to be decided before the next two lines, which clear flags that it reads.
  if (s.fastMbPath || ((s.directSpatial || s.pNoSub8x8) && s.bNoSub8x8)) s.direct8x8Inference = true;
  if (s.bNo16x8) s.bNoSub8x8 = false;
  if (s.pNo16x8) s.pNoSub8x8 = false;
  if (s.honourSkipTable && s.passCount > 1 && s.cpbBitRate == 0) s.inert.skipOption = 0;
}

void DerivePyramid(State& s) {
  // Comes first, so that a hierarchy without planned frame types is dropped before it can bring in
  // the full depth.
  if (s.planFrameTypes == 0) s.planStructure = OrcPlanStructure::kAsAnalysed;
  if (s.planStructure == OrcPlanStructure::kHierarchical) s.Default(s.bPyramidDepth, kOrcMaxPyramidDepth);
  if (s.bPyramidDepth >= kOrcMaxPyramidDepth) s.Default(s.explicitMarking, true);
  s.bPyramidDepth = std::min(s.bPyramidDepth, kOrcMaxPyramidDepth);
  // Replaces even a given bFrames. A depth of 1 gives no B frames, a depth of 2 gives one.
  if (s.bPyramidDepth != 0) s.bFrames = s.bPictures = static_cast<uint8_t>((1 << (s.bPyramidDepth - 1)) - 1);
}

bool UsesPreSearch(const State& s) {
  return s.intraTrialMode == OrcIntraTrialMode::kEstimateWithHint || s.searchMode == OrcSearchMode::kPreSearch ||
         s.intraCheckMode == 1 || s.subPartitionMode == 1;
}

OrcStatus DeriveRateControl(State& s) {
  for (uint8_t* qp : {&s.qpI, &s.qpP, &s.qpB}) s.Default(*qp, s.qp);
  const bool qpGiven = s.Given(s.qp) || s.Given(s.qpI) || s.Given(s.qpP) || s.Given(s.qpB);
  if (s.Given(s.quality) && qpGiven) return OrcApiRejectOptions();
  // The negated test also refuses a frame rate that is not a number.
  if (s.rcMode != OrcRcMode::kFixedQp && (s.bitRate == 0 || !(s.frameRate > 0))) return OrcApiRejectOptions();

  if (s.rcMode != OrcRcMode::kLookahead) return OrcOk;
  if (s.cpbSeconds > 0 && s.passCount == 0) s.bufferChecks = true;
  // Changed only after the check above, so the basic mode with a lookahead controller still needs
  // a bit rate and a frame rate.
  if (s.basic) s.rcMode = OrcRcMode::kFixedQp;
  s.lookaheadMotion = std::max<uint8_t>(s.lookaheadMotion, 1);
  s.Default(s.lookaheadDepth, std::max<uint8_t>(s.lookaheadDepth, 6));
  return OrcOk;
}

void DeriveAnalysisWindow(State& s) {
  auto history = static_cast<uint32_t>(s.gopFramesValue);
  if (s.frameRate > 0) {
    // The cap keeps the product within 32 bits, since converting a larger float would be
    // undefined.
    const auto frames = [&](float seconds) { return static_cast<uint32_t>(std::min(seconds * s.frameRate, 4e9f)); };
    if (s.gopSecondsA > 0) s.lookaheadDepth = static_cast<uint8_t>(frames(s.gopSecondsA));
    if (s.gopSecondsB > 0) history = frames(s.gopSecondsB);
  }
  // Only the frames beyond the B pictures count: a history of 6 with one B picture leaves 5. The
  // comparison keeps the unsigned difference from wrapping.
  s.extraHistory = static_cast<uint8_t>(history > s.bPictures ? history - s.bPictures : 0);
}

// Each analysis needs the one that it builds on.
OrcStatus CheckAnalysis(State& s) {
  const bool motion = s.lookaheadMotion != 0;
  if (s.temporalStatistics > 0 && !motion) return OrcApiRejectOptions();
  // Rate tracking lifts these checks, so it may run motion analysis with a lookahead depth of 0,
  // as ConferenceMode does by default.
  if (!s.rcRateTracking) {
    if (motion && s.lookaheadDepth == 0) return OrcApiRejectOptions();
    if (s.sceneCutKeys < 0) return OrcApiRejectOptions();
    if (s.sceneCutKeys > 0 && !motion) return OrcApiRejectOptions();
    if (s.gopAnalysis != 0 && !motion) return OrcApiRejectOptions();
    if (s.gopAnalysis != 0) s.lookaheadDepth = std::max<uint8_t>(s.lookaheadDepth, 2);
  }
  if (s.gopAnalysis != 0 && s.rcMode != OrcRcMode::kFixedQp && s.passCount == 0) return OrcApiRejectOptions();
  return OrcOk;
}

void DropBPicturesWithoutRoom(State& s) {
  const bool allIntra =
      s.keyIntervalSeconds == 0 || s.iPeriod == 1 || (s.frameRate != 0 && s.iPeriodSeconds == 1 / s.frameRate);
  if (s.frameCount == 2 || allIntra) s.bPictures = s.bFrames = s.gopAnalysis = 0;
  if (s.gopAnalysis == 1 && s.frameCount < 6) s.gopAnalysis = 0;
}

}  // namespace

// The order matters. The picture counts come first because DerivePyramid may replace them and
// DeriveAnalysisWindow subtracts them. The first refusal ends the work and leaves the settings
// partly derived.
OrcStatus OrcApiFinishOptions(OrcOptionState& s) {
  if (s.Given(s.frameRate)) s.explicitFrameRate = s.frameRate;
  s.minLevelIdc = 0;
  s.minLevelSet3 = false;
  if (s.fieldCoding) {
    ORC_TRY(DeriveFieldCoding(s));
  } else {
    s.codedHeight = s.height;
    s.bPictures = s.bFrames;
  }
  DeriveTools(s);
  DerivePyramid(s);
  if (UsesPreSearch(s)) return OrcApiRejectOptions();
  if (!s.fileNamesDone || !s.pictureSizeDone) return OrcApiRejectOptions();

  ORC_TRY(DeriveRateControl(s));
  DeriveAnalysisWindow(s);
  ORC_TRY(CheckAnalysis(s));
  DropBPicturesWithoutRoom(s);
  // Tested after the drop above, so B frames that were removed there do not cause a refusal.
  if (s.presetKind == OrcPresetKind::kInteractive && s.bFrames != 0) return OrcApiRejectOptions();
  if (s.presetKind == OrcPresetKind::kInteractive && s.Given(s.quality)) return OrcApiRejectOptions();
  if (s.bNoSub8x8) s.Default(s.b8x8On, true);
  return OrcOk;
}

}  // namespace orcane
