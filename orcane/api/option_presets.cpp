// The defaults that the preset letters stand for.
#include <algorithm>

#include "orcane/api/option_state.h"

namespace orcane {
namespace {

using State = OrcOptionState;

constexpr int kAreaThumbnail = 80 * 64;

// Lower rates spend more of their bits on chroma.
void OrcApiBitrateQpOffset(State& s) {
  // A rate of 0 means that no controller runs, so there is nothing to adapt to.
  if (s.bitRate == 0 || s.bitRate > 6'000'000) return;
  // The bounds are inclusive: 100,000 gives -8, 800,000 gives -5 and 4,000,000 gives -3.
  s.Default(s.chromaQpOffset, s.bitRate <= 100'000 ? -8 : s.bitRate <= 1'500'000 ? -5 : -3);
}

void OrcApiKeyIntervalBySizeC(State& s) {
  // Scene cuts start key frames only where the analysis was left to this default; a given
  // gopAnalysis keeps its own sceneCutKeys.
  if (s.Default(s.gopAnalysis, 0)) s.sceneCutKeys = 1;
  s.Default(s.lookaheadMotion, 1);
  if (s.lookaheadDepth == 0) s.FirmDefault(s.lookaheadDepth, 1);
  // Sees a hierarchy that was given as an option, but not the one from PlannedStructure, which
  // runs after the presets.
  if (s.planFrameTypes == 1 && s.planStructure == OrcPlanStructure::kHierarchical) {
    s.keyInterval = kOrcEndlessPeriod;
  } else {
    OrcApiSetKeyInterval(s);
  }
}

void UseQuality(State& s, const OrcQualityBounds& bounds) {
  s.Default(s.quality, 767);
  OrcApiQualityDefaults(s, bounds);
}

// Fixed QPs unless a controller or a bit rate was asked for. True when a controller is to run.
bool ChooseRateOrQuality(State& s, const OrcQualityBounds& bounds) {
  // A given bit rate decides alone, with 0 meaning quality. Otherwise quality is used unless a
  // controller was given.
  if (s.Given(s.bitRate) ? s.bitRate == 0 : !s.Given(s.rcMode)) UseQuality(s, bounds);
  // Read again after UseQuality, so the rate that is left at this point is what decides.
  if (s.bitRate == 0) return false;
  s.Default(s.rcMode, OrcRcMode::kTm5A);
  return true;
}

void RealTimeDefaults(State& s) {
  s.inert.realTimePreset = true;
  OrcApiDefaultBitRate(s, 800'000, 1'500'000);
  s.Default(s.frameRate, 30.0f);
}

void DefaultLayout(State& s, uint32_t slices, OrcRefreshMode refresh, int8_t topListSize) {
  s.Default(s.sliceCount, slices);
  s.Default(s.refreshMode, refresh);
  s.Default(s.topListSize, topListSize);
}

void ThumbnailLayout(State& s) {
  DefaultLayout(s, 1, OrcRefreshMode::kOff, 2);
  s.Default(s.searchRange, 48);
}

void WholeMacroblocksNearby(State& s) {
  s.Default(s.searchMargin, 1);
  s.Default(s.pNo16x8, true);
}

// Portrait pictures are classed by width and landscape ones by area. A 240x320 picture is medium
// and gets 8 slices and a list size of 2; at 480x640 the list size falls to 1 and intra prediction
// is kept to 16x16. The small sizes return early and leave the search mode and the partitions
// alone.
void InteractiveShape(State& s) {
  const int area = s.Area();
  const bool portrait = s.height > s.width;
  // The beta offset is reset only together with the default mode, so a given deblocking mode keeps
  // its offset.
  if (portrait && s.Default(s.deblockMode, OrcDeblockMode::kOnWithOffsets)) s.deblockBetaOffset = 0;

  if (portrait && s.width < 160) return DefaultLayout(s, 4, OrcRefreshMode::kSliceCursors, 2);
  if (!portrait && area <= kAreaThumbnail) return ThumbnailLayout(s);
  if (!portrait && area <= kOrcAreaQcif) return DefaultLayout(s, 1, OrcRefreshMode::kPictureCursor, 4);

  const bool medium = portrait ? s.width < 320 : area < kOrcAreaCif;
  if (portrait || area > kOrcAreaCif) {
    DefaultLayout(s, 8, OrcRefreshMode::kSliceCursors, medium ? 2 : 1);
    if (!medium) s.Default(s.intra16x16Only, true);
  } else {
    DefaultLayout(s, 5, OrcRefreshMode::kPhasedPictureCursor, medium ? 2 : 1);
  }
  s.Default(s.searchMode, OrcSearchMode::kWindow);
  if (medium) {
    s.Default(s.pNoSub8x8, true);
  } else {
    WholeMacroblocksNearby(s);
  }
}

// Tests the largest sizes first. Each later branch relies on the earlier ones having returned or
// failed, so the order of the thresholds must stay.
void BasicShape(State& s) {
  const int area = s.Area();
  if (area <= kAreaThumbnail) return ThumbnailLayout(s);
  s.Default(s.noIntraInB, true);
  if (area > kOrcAreaCif) WholeMacroblocksNearby(s);
  // Returns before bNoSub8x8 is set, because OrcApiFinishOptions would answer that flag by turning
  // b8x8On back on by default.
  if (area > kOrcAreaVga) {
    DefaultLayout(s, 9, OrcRefreshMode::kSliceCursors, 1);
    s.Default(s.b8x8On, false);
    return;
  }
  s.Default(s.bNoSub8x8, true);
  if (area > kOrcAreaCif) {
    DefaultLayout(s, 8, OrcRefreshMode::kSliceCursors, 2);
  } else if (area > kOrcAreaQcif) {
    DefaultLayout(s, 5, OrcRefreshMode::kPhasedPictureCursor, 4);
    s.Default(s.pNoSub8x8, true);
  } else {
    DefaultLayout(s, 1, OrcRefreshMode::kPictureCursor, 5);
  }
}

// The pre-analysis of the single-pass and multi-pass presets.
void AnalysisDefaults(State& s) {
  s.Default(s.planFrameTypes, 0);
  s.Default(s.keyIntervalSeconds, 2.0f);
  s.Default(s.lookaheadDepth, 6);
  s.Default(s.gopFramesValue, 6);
  // These belong together: CheckAnalysis refuses temporal statistics without motion, and motion
  // without a lookahead depth unless rates are tracked.
  s.Default(s.lookaheadMotion, 1);
  s.Default(s.temporalStatistics, 1);
  s.Default(s.mbQpModulation, true);
  s.Default(s.statisticsMode, 0);
}

}  // namespace

// Keeps both counts equal for the frame-coded case; OrcApiFinishOptions doubles bPictures for
// field coding.
void OrcApiDefaultBFrames(OrcOptionState& s, uint8_t count) {
  if (s.Default(s.bFrames, count)) s.bPictures = count;
}

void OrcApiDefaultBitRate(OrcOptionState& s, uint32_t upToCif, uint32_t aboveCif) {
  s.Default(s.bitRate, s.Area() <= kOrcAreaCif ? upToCif : aboveCif);
}

// Mixes two kinds of setting: the plain assignments replace given values, for instance qp becomes
// 19 in any case, while the Default calls respect them.
void OrcApiParseRateMode(OrcOptionState& s) {
  RealTimeDefaults(s);
  OrcApiDefaultBFrames(s, 0);
  s.fastUnscaledSkip = true;
  s.pipelineDepth = 1;
  s.qp = 19;
  s.Default(s.rcMode, OrcRcMode::kTm5A);
  s.Default(s.rcContinuous, true);
  s.rcGopLength = kOrcDefaultGopLength;
  s.rcBufferFrames = 3;
  s.rcIntraQpCapFactor = 1.5f;
  s.Default(s.bitLimitFactor, 2);
  InteractiveShape(s);
  // Needs the bit rate that RealTimeDefaults chose, so it comes after it.
  OrcApiBitrateQpOffset(s);
}

void OrcApiParseModeA(OrcOptionState& s) {
  RealTimeDefaults(s);
  // A given quality takes the place of the fixed QP.
  if (!s.Given(s.quality)) s.Default(s.qp, 19);
  if (!s.Given(s.keyInterval)) OrcApiKeyIntervalBySize(s);
  if (ChooseRateOrQuality(s, kOrcBasicQualityBounds)) {
    s.Default(s.rcContinuous, true);
    OrcApiSetGopDefaultsA(s);
  }
  BasicShape(s);
  // Follows ChooseRateOrQuality, so a rate that ended up as 0 gets no chroma offset.
  OrcApiBitrateQpOffset(s);
}

// Meant to run after OrcApiParseModeA, whose refresh mode and controller defaults it overwrites.
// Quality is chosen unless a bit rate other than 0 was given.
void OrcApiParseModeB(OrcOptionState& s) {
  s.Default(s.rcMode, OrcRcMode::kFixedQp);
  s.rcLowRateCap = false;
  s.Default(s.refreshMode, OrcRefreshMode::kOff);
  if (!s.Given(s.keyInterval)) OrcApiKeyIntervalBySize(s);
  if (!s.Given(s.bitRate) || s.bitRate == 0) UseQuality(s, kOrcBasicQualityBounds);
}

void OrcApiParseModeC(OrcOptionState& s) {
  AnalysisDefaults(s);
  if (!s.Given(s.keyInterval)) {
    // Read before ChooseRateOrQuality can fill in kTm5A, so it sees the controller that was given
    // or that the player and handheld modes made firm.
    const bool followsSceneCuts = s.rcMode == OrcRcMode::kTm5B || s.rcMode == OrcRcMode::kLookahead;
    (followsSceneCuts ? OrcApiKeyIntervalBySizeB : OrcApiKeyIntervalBySize)(s);
  }
  if (ChooseRateOrQuality(s, kOrcWideQualityBounds)) {
    s.Default(s.rcRollover, true);
    s.Default(s.rcModel, false);
    s.Default(s.rcSceneHints, true);
    OrcApiSetGopDefaultsB(s);
  }
  if (s.rcMode == OrcRcMode::kLookahead) s.Default(s.reencode, true);
}

void OrcApiParseModeD(OrcOptionState& s) {
  AnalysisDefaults(s);
  s.Default(s.passCount, 10);
  s.Default(s.honourSkipTable, true);
  s.Default(s.measureTarget, 800);
  // Replaces a step of 0 only where nobody asked for it; other steps chosen earlier, such as 1,
  // are kept.
  if (s.levelQpStep == 0) s.Default(s.levelQpStep, 2);
  s.Default(s.inert.quiet, false);
  s.Default(s.planScheduleSeries, true);
  s.Default(s.planBitsTarget, 1);
  if (!s.Given(s.keyInterval)) OrcApiKeyIntervalBySizeC(s);
  if (ChooseRateOrQuality(s, kOrcWideQualityBounds)) {
    s.rcBufferFrames = 3;
    s.rcIntraQpCapFactor = 1.5f;
    // Treats the whole sequence as one group for rate control.
    s.rcGopLength = s.frameCount;
  }
}

}  // namespace orcane
