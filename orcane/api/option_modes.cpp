// The defaults that the mode switches stand for. They apply in a fixed order, and a later one overwrites an earlier
// one unless that was firm.
#include "orcane/api/option_state.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/os/cpu.h"

namespace orcane {
namespace {

using State = OrcOptionState;

constexpr int kAreaSd = 720 * 480;
constexpr int kAreaBelowHd = 696320;

// The length and the rate belong together: where the length was given, the rate is left alone too.
void DefaultBuffer(State& s, double seconds, uint32_t bitRate) {
  if (s.Default(s.cpbSeconds, seconds)) s.cpbBitRate = bitRate;
}

// unevenSlices follows the count only when the count is taken from here.
void DefaultSlices(State& s, uint32_t count, bool uneven) {
  if (s.Default(s.sliceCount, count)) s.unevenSlices = uneven;
}

// Given a deblocking mode, the offsets stay untouched, as they would otherwise be changed without
// the mode they belong to.
void DefaultDeblockOffsets(State& s, int8_t alpha, int8_t beta) {
  if (!s.Default(s.deblockMode, OrcDeblockMode::kOnWithOffsets)) return;
  s.deblockAlphaOffset = alpha;
  s.deblockBetaOffset = beta;
}

void DefaultSearch(State& s, OrcSearchMode mode, uint32_t range, uint32_t margin) {
  s.Default(s.searchMode, mode);
  s.Default(s.searchRange, range);
  s.Default(s.searchMargin, margin);
}

void DefaultLambda(State& s) {
  s.Default(s.lambdaCap, 500);
  s.Default(s.skipDistortionScale, 1);
}

void DefaultShortcuts(State& s) {
  s.Default(s.intraTrialMode, OrcIntraTrialMode::kEstimate);
  s.Default(s.intraCheckMode, 2);
  s.Default(s.subPartitionMode, 4);
  s.Default(s.skipTestMode, 2);
}

// Needs a controller that was already given or made firm; one that is merely a default does not
// count.
void DefaultGopLength(State& s) {
  if (s.Given(s.rcMode) && s.rcMode != OrcRcMode::kFixedQp) s.rcGopLength = kOrcDefaultGopLength;
}

// The ground that the sized and the handheld modes share.
void FilmDefaults(State& s) {
  s.Default(s.frameRate, 24.0f);
  OrcApiDefaultBitRate(s, 500'000, 6'000'000);
  DefaultGopLength(s);
  DefaultShortcuts(s);
  s.Default(s.topListSize, 4);
  s.Default(s.skipFallbackMode, 1);
  s.Default(s.skipNonRefDeblock, true);
}

void SmallPictureTools(State& s, OrcSearchMode mode, uint32_t range, uint32_t margin) {
  DefaultSearch(s, mode, range, margin);
  s.Default(s.b8x8On, false);
  s.Default(s.sliceCount, 2);
}

// Chooses one of three buffers, and baseline wins over hd when both are set. A given length skips
// the first two. The third is still entered for hdMultiPass, because the schedule limits below
// apply whatever the buffer length.
void PlayerBuffer(State& s) {
  const bool sd = s.Area() <= kAreaSd;
  const bool takesPlainBuffer = !s.Given(s.cpbSeconds) && (s.baseline || s.baselineMultiPass || s.hd);
  if (takesPlainBuffer && (s.baseline || s.baselineMultiPass)) {
    DefaultBuffer(s, 1.0, 4'000'000);
  } else if (takesPlainBuffer) {
    // For SD this is 0.4 s at 10,000,000 bits per second, or 4,000,000 bits; above SD it is 0.1 s
    // at 12,000,000, or 1,200,000 bits.
    DefaultBuffer(s, sd ? 0.4 : 0.1, sd ? 10'000'000 : 12'000'000);
  } else if (s.hdMultiPass || (s.hdLookahead && !s.Given(s.cpbSeconds))) {
    // These rates are the caps below divided by 1.1: 10,000,000 gives 9,090,909 and 14,000,000
    // gives 12,727,272.
    DefaultBuffer(s, 0.1, sd ? 9'090'909 : 12'727'272);
    s.Default(s.scheduleChecks, true);
    // The cap and its window are filled in only with the default count, so a given schedule keeps
    // its own entries.
    if (s.Default(s.scheduleCount, 1)) {
      s.scheduleCapBits[0] = sd ? 10'000'000 : 14'000'000;
      s.scheduleWindowMs[0] = 1000;
    }
  }
}

// Plain assignments, so these two win over values that were given.
void SceneCutsOnly(State& s) {
  s.gopAnalysis = 0;
  s.sceneCutKeys = 1;
}

// The controller is firm because the preset functions run later and would otherwise put kTm5A in
// its place. Without hd or baseline, which leaves the multi-pass modes and hdLookahead, the
// lookahead controller is used.
void PlayerRateControl(State& s) {
  if (s.hd || s.baseline) {
    s.FirmDefault(s.rcMode, OrcRcMode::kTm5B);
    s.Default(s.rcRollover, true);
    s.Default(s.bufferChecks, true);
    s.Default(s.reencode, true);
    return;
  }
  s.FirmDefault(s.rcMode, OrcRcMode::kLookahead);
  if (s.hdLookahead) {
    s.cpbFloorSizes = true;
    SceneCutsOnly(s);
  }
}

void PlayerLargePictureTools(State& s) {
  if (s.hdLookahead) {
    // Goes through pointers so that each member itself is set and marked. The mark keeps later
    // defaults, such as those of ConferenceMode, from lifting the restriction.
    for (bool* restriction : {&s.noFastIntra4x4, &s.pNo16x8, &s.bNo16x8}) {
      *restriction = true;
      s.Mark(*restriction);
    }
    s.skipDistortionScale = 1;
  }
  s.FirmDefault(s.profileIdc, kProfileHigh);
  s.FirmDefault(s.transform8x8, true);
  s.FirmDefault(s.scalingMatrices, true);
}

// Does nothing unless one of the five player flags is set. Besides its own defaults it sets up two
// later steps of OrcApiApplyModes: sized makes SizedMode run, and the marked presetKind makes
// Preset run. Where HD and baseline flags are both set, the HD choices win for the bit rate and
// the preset.
void PlayerModes(State& s) {
  const bool anyHd = s.hd || s.hdMultiPass || s.hdLookahead;
  const bool anyBaseline = s.baseline || s.baselineMultiPass;
  if (!anyHd && !anyBaseline) return;

  DefaultLambda(s);
  s.Default(s.frameRate, 24.0f);
  OrcApiDefaultBitRate(s, anyHd ? 6'000'000 : 500'000, anyHd ? 6'000'000 : 1'000'000);
  // Marked even when it is a default, so that ChooseRateOrQuality later sees a given rate and does
  // not turn to quality.
  s.Mark(s.bitRate);
  s.planKeepIntra = true;
  s.Default(s.planUnderflowMode, 1);
  PlayerBuffer(s);
  PlayerRateControl(s);
  s.Default(s.inert.motionOptionA, 1);
  s.Default(s.inert.motionOptionB, 0);
  s.FirmDefault(s.inert.modeMarker, 1);
  s.Default(s.maxVerticalMv, anyBaseline ? 255 : 511);
  if (s.Area() > kAreaBelowHd) PlayerLargePictureTools(s);
  // Firm, so the 6 of AnalysisDefaults does not replace it when the preset runs.
  s.FirmDefault(s.lookaheadDepth, 12);

  // With both a single-pass and a multi-pass flag set, the single pass wins.
  const bool singlePass = anyHd ? s.hd || s.hdLookahead : s.baseline;
  s.sized = true;
  s.presetKind = singlePass ? OrcPresetKind::kSinglePass : OrcPresetKind::kMultiPass;
  s.Mark(s.presetKind);
  if (anyHd) {
    OrcApiDefaultBFrames(s, 1);
    s.Default(s.pInsteadOfB, 0);
    if (s.hdMultiPass) s.Default(s.levelQpStep, 2);
    s.FirmDefault(s.planFrameTypes, singlePass ? 0 : 1);
  } else {
    s.profileIdc = kProfileBaseline;
  }
  // Comes last and assigns directly, so one B frame and scene-cut keys replace whatever was chosen
  // above.
  if (s.basicPatternB) {
    s.planFrameTypes = 0;
    s.bPictures = s.bFrames = 1;
    SceneCutsOnly(s);
  }
}

// The ground for all the handheld modes. Callers run it first and then overwrite parts of it, for
// example the buffer of 2.6 s at 768,000 bits per second, which HandheldLargeRates replaces.
void HandheldDefaults(State& s, OrcSearchMode mode, uint32_t margin) {
  FilmDefaults(s);
  SmallPictureTools(s, mode, 128, margin);
  OrcApiDefaultBFrames(s, 0);
  s.Default(s.reencode, true);
  s.Default(s.decodeCostBucketLength, 4);
  DefaultBuffer(s, 2.6, 768'000);
  s.profileIdc = kProfileBaseline;
}

// The rates of the large handheld modes, for pictures up to `largestArea`.
void HandheldLargeRates(State& s, uint32_t smallPictureBitRate, int largestArea) {
  const int area = s.Area();
  DefaultLambda(s);
  s.Default(s.inert.motionOptionA, 1);
  s.FirmDefault(s.inert.modeMarker, 1);
  // HandheldLargeMultiPassMode passes INT32_MAX, so there every picture above QVGA counts as large
  // and the early return below is not taken.
  const bool large = area > kOrcAreaQvga && area <= largestArea;
  DefaultBuffer(s, OrcApiSizeFactor(area), large ? 4'000'000 : 768'000);
  // Marked so that later buffer defaults, such as the one second of ConferenceRateControl, leave
  // it alone.
  s.Mark(s.cpbSeconds);
  // Pictures above the limit get the buffer but no bit rate from here, and keep the one from
  // FilmDefaults unless another was given.
  if (area > largestArea) return;
  s.FirmDefault(s.bitRate, large ? 1'500'000 : smallPictureBitRate);
  if (area > 133120) {
    s.Default(s.deblockMode, OrcDeblockMode::kOff);
    s.Default(s.inert.motionOptionB, 1);
  }
}

// Keeps a large picture cheap enough for a handheld decoder.
void LimitDecodeCost(State& s) {
  s.Default(s.decodeCostControl, true);
  s.Default(s.decodeCostBudget, 36000);
  s.Default(s.diffusionIterations, static_cast<uint8_t>(OrcApiSizeClass(s.Area())));
  s.Default(s.planMode, 1);
  s.Default(s.maxVerticalMv, 26);
  s.Default(s.intraCheckMode, 3);
}

// Marks its preset, so Preset later runs OrcApiParseModeC for it. The controller and the bit rate
// are made firm before that, because that function reads both to choose between rate control and
// quality.
void HandheldModes(State& s) {
  HandheldDefaults(s, OrcSearchMode::kWindow, 2);
  s.Default(s.pNoSub8x8, true);
  s.Default(s.bufferChecks, true);
  s.FirmDefault(s.rcMode, OrcRcMode::kTm5B);
  s.presetKind = OrcPresetKind::kHandheld;
  s.Mark(s.presetKind);
  if (!s.handheldLarge) {
    s.FirmDefault(s.bitRate, 700'000);
    return;
  }

  HandheldLargeRates(s, 700'000, kOrcAreaVga);
  // Only pictures above half of VGA and up to VGA need the decoding limits; the rest are finished
  // here.
  if (s.Area() <= kOrcAreaVga / 2 || s.Area() > kOrcAreaVga) return;
  LimitDecodeCost(s);
  s.Default(s.pInsteadOfB, 1);
  s.Default(s.levelQpStep, 0);
  s.Default(s.pNo16x8, true);
  s.Default(s.intra16x16Only, true);
  // DerivePyramid turns a depth of 2 into one B frame, in place of the 0 from HandheldDefaults.
  if (s.Area() > 225280) s.Default(s.bPyramidDepth, 2);
}

// Calls OrcApiParseModeD itself and leaves presetKind unmarked, so Preset does not run because of
// this mode. The bit rate has to be set before that call, which decides from it whether a
// controller runs.
void HandheldMultiPassMode(State& s) {
  HandheldDefaults(s, OrcSearchMode::kCoarseExhaustive, 4);
  if (s.fastMbPath && s.decodeCostControl) s.pNo16x8 = true;
  s.FirmDefault(s.bitRate, 600'000);
  s.presetKind = OrcPresetKind::kMultiPass;
  OrcApiParseModeD(s);
}

void HandheldLargeMultiPassMode(State& s) {
  HandheldDefaults(s, OrcSearchMode::kCoarseExhaustive, 4);
  s.Default(s.pInsteadOfB, 1);
  // Set before OrcApiParseModeD, which raises a step of 0 to 2 but leaves this 1 as it is.
  s.Default(s.levelQpStep, 1);
  HandheldLargeRates(s, 600'000, INT32_MAX);
  if (s.Area() > kOrcAreaVga / 2) {
    s.Default(s.maxVerticalMv, 26);
    s.Default(s.bPyramidDepth, 2);
  }
  // A second, higher threshold than the one above: the pyramid starts above half of VGA, the
  // decoding limits only above this area.
  if (s.Area() > 174080) {
    LimitDecodeCost(s);
    s.planKeepIntra = true;
    if (s.Default(s.blurStrength, 0)) s.blurIterations = 0;
  }
  s.presetKind = OrcPresetKind::kMultiPass;
  OrcApiParseModeD(s);
  // Has to follow OrcApiParseModeD, whose own default of 0 would otherwise win.
  s.Default(s.statisticsMode, 1);
}

void QuickSearchMode(State& s) {
  DefaultShortcuts(s);
  DefaultSearch(s, OrcSearchMode::kLocalExhaustive, 128, 2);
  DefaultSlices(s, 3, true);
  s.Default(s.topListSize, 5);
  s.Default(s.b8x8On, false);
}

void BasicMode(State& s) {
  s.Default(s.frameRate, 30.0f);
  OrcApiDefaultBitRate(s, 800'000, 1'500'000);
  OrcApiDefaultBFrames(s, 1);
  DefaultGopLength(s);
  DefaultShortcuts(s);
  DefaultSearch(s, OrcSearchMode::kLocalExhaustive, 128, 2);
  DefaultDeblockOffsets(s, 0, 6);
  // Clears what QuickSearchMode may have set together with its default of 3 slices.
  if (!s.Given(s.sliceCount)) s.unevenSlices = false;
  s.Default(s.skipNonRefDeblock, true);
  s.Default(s.rcIntraOffset, true);
  s.Default(s.statisticsMode, 0);
}

// Splits at an area of 135168. Smaller pictures take the tools of SmallPictureTools and stop
// there; larger ones get a wider search, more slices and fewer partitions. It runs after the
// player, handheld, quick and basic modes, so its defaults replace theirs unless those were firm.
void SizedMode(State& s) {
  const int area = s.Area();
  DefaultLambda(s);
  FilmDefaults(s);
  if (area <= 135168) {
    SmallPictureTools(s, OrcSearchMode::kCoarseExhaustive, area <= kOrcAreaQcif ? 64 : 128, 4);
    return;
  }
  DefaultSearch(s, OrcSearchMode::kCoarseWindow, 256, 16);
  // Replaces the 2 that FilmDefaults has just set through DefaultShortcuts.
  s.Default(s.intraCheckMode, 3);
  // Pointless where 16x8 is off as well, since DeriveTools clears this flag in that case. The same
  // holds for P below.
  if (!s.bNo16x8) s.Default(s.bNoSub8x8, true);
  if (!s.pNo16x8) s.Default(s.pNoSub8x8, true);
  // Up to the wide SD area there are 5 uneven slices, above it 8 even ones.
  DefaultSlices(s, area <= kOrcAreaWideSd ? 5 : 8, area <= kOrcAreaWideSd);
  DefaultDeblockOffsets(s, 0, 0);
  s.Default(s.deblockQpThreshold, 20);
}

void Preset(State& s) {
  switch (s.presetKind) {
    case OrcPresetKind::kInteractive:
      return OrcApiParseRateMode(s);
    case OrcPresetKind::kBasic:
      return OrcApiParseModeA(s);
    case OrcPresetKind::kConstantQuality:
      // Runs first for the shared layout; OrcApiParseModeB then replaces its default controller
      // with fixed QPs.
      OrcApiParseModeA(s);
      return OrcApiParseModeB(s);
    case OrcPresetKind::kSinglePass:
    case OrcPresetKind::kHandheld:
      return OrcApiParseModeC(s);
    case OrcPresetKind::kMultiPass:
      return OrcApiParseModeD(s);
    case OrcPresetKind::kNone:
      return;
  }
}

void ConferenceRateControl(State& s) {
  // The tracking settings go with this controller only. A given rcMode leaves them alone, and
  // CheckAnalysis then applies its stricter rules.
  if (s.Default(s.rcMode, OrcRcMode::kTm5B)) {
    s.rcRateTracking = true;
    s.rcTrackingGopLength = 32;
    s.rcContinuous = false;
    s.rcRollover = true;
  }
  if (s.Default(s.cpbSeconds, 1.0)) {
    s.cpbBitRate = 300'000;
    s.cpbPartialDelay = s.cpbMinimumMargin = s.cpbIntraOverrunCheck = false;
  }
  // Assigned directly, so it replaces the 19 from OrcApiParseRateMode and also a given QP.
  s.qp = 28;
  s.sizeGuard = true;
  s.sizeGuardWindow = 3;
  s.reencode = true;
}

// Starts from the interactive defaults and then adjusts them, so OrcApiParseRateMode has to be
// called first. Only bFrames is cleared here, as OrcApiFinishOptions derives bPictures from it.
void ConferenceMode(State& s) {
  OrcApiParseRateMode(s);
  ConferenceRateControl(s);
  s.bFrames = 0;
  s.Default(s.pipelineDepth, 1);
  s.Default(s.lookaheadDepth, 0);
  // A depth other than 0 would let DerivePyramid set bFrames again.
  s.Default(s.bPyramidDepth, 0);
  s.Default(s.refreshMode, OrcRefreshMode::kSliceCursors);
  s.Default(s.lookaheadMotion, 1);
  s.Default(s.temporalStatistics, 1);
  s.Default(s.mbQpModulation, true);
  s.Default(s.statisticsMode, 0);

  // Where there is time for them, the tools that the preset gave up come back.
  const int area = s.Area();
  const bool fastMachine = OrcOsProcessorMhz() >= 2000 && OrcOsProcessorCount() >= 2;
  if (area <= kAreaBelowHd && (area < kOrcAreaVga || !fastMachine)) {
    s.Default(s.pNo16x8, false);
    s.Default(s.intra16x16Only, false);
    s.quarterPelSteps = 2;
  }
  s.unevenSlices = false;
  // Landscape pictures above QCIF get 4 slices from CIF upwards and 2 below it, in place of the 5
  // or 8 from InteractiveShape. Portrait and smaller ones keep that layout.
  if (s.height <= s.width && area > kOrcAreaQcif) s.Default(s.sliceCount, area >= kOrcAreaCif ? 4 : 2);
}

// The two planned structures: a hierarchy of B pictures, or single ones. The first wins where both are given.
void PlannedStructure(State& s, bool hierarchy) {
  s.fastMbPath = true;
  // Off for the single-pass preset, and DerivePyramid then sets the structure back to kAsAnalysed.
  s.planFrameTypes = s.presetKind != OrcPresetKind::kSinglePass;
  s.FirmDefault(s.levelQpStep, hierarchy ? 0 : 2);
  s.FirmDefault(s.cabac, true);
  s.FirmDefault(s.sliceCount, 1);
  s.FirmDefault(s.planScheduleSeries, false);
  // Firm, like most values here, so that a second call for the flat structure cannot undo the
  // hierarchy.
  s.FirmDefault(s.bPyramidDepth, hierarchy ? kOrcMaxPyramidDepth : 0);
  s.FirmDefault(s.planKindsByLevel, hierarchy);
  if (hierarchy) {
    // The hierarchy is built on marking commands, so a given "-192" does not turn them off.
    s.explicitMarking = true;
    // Without the mark, a following call for the flat structure would switch marking off.
    s.Mark(s.explicitMarking);
  } else {
    s.FirmDefault(s.explicitMarking, false);
  }
  s.FirmDefault(s.planStructure, hierarchy ? OrcPlanStructure::kHierarchical : OrcPlanStructure::kAsAnalysed);
  s.FirmDefault(s.keyInterval, kOrcEndlessPeriod);
  s.FirmDefault(s.iPeriod, 64);
  if (hierarchy) {
    s.Default(s.biDiscount, 80);
    s.Default(s.bInterDiscount, 100);
  } else {
    s.Default(s.planComplexAnchors, true);
    // Has no effect on a hierarchy set up before, because DerivePyramid computes bFrames from the
    // depth.
    s.Default(s.bFrames, 1);
  }
}

}  // namespace

// The order decides which default survives. Of BasicMode's 30 frames per second and SizedMode's
// 24, the 24 remains because it comes later. PlayerModes has to precede SizedMode and Preset,
// since it can set sized and presetKind, which they depend on. The planned structures come last,
// so their direct assignments stand.
void OrcApiApplyModes(OrcOptionState& s) {
  if (s.lumaPsnr) s.noiseTagEnabled = true;
  PlayerModes(s);
  if (s.handheld || s.handheldLarge) HandheldModes(s);
  if (s.handheldMultiPass) HandheldMultiPassMode(s);
  if (s.handheldLargeMultiPass) HandheldLargeMultiPassMode(s);
  if (s.quickSearch) QuickSearchMode(s);
  if (s.basic) BasicMode(s);
  if (s.sized) SizedMode(s);
  if (s.Given(s.presetKind)) Preset(s);
  if (s.conference) ConferenceMode(s);
  if (s.pyramid) PlannedStructure(s, true);
  if (s.flat) PlannedStructure(s, false);
}

}  // namespace orcane
