// Every choice of the encoder, as one plain record. A default-constructed record holds the library's defaults; the
// option parser (orcane/api/options.h) fills it from switches, which docs/options.md lists.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/os/cpu.h"

namespace orcane {

inline constexpr uint32_t kOrcNoPeriod = 0x800000;         // A picture period that is not set.
inline constexpr uint32_t kOrcEndlessPeriod = 0xFFFFFFFF;  // A key-frame interval that never runs out.
inline constexpr float kOrcNoPeriodSeconds = 100000.0f;    // A period in seconds that is not set.
inline constexpr float kOrcPeriodSecondsOff = -1.0f;       // No picture period is derived from it.
inline constexpr uint32_t kOrcUnknownFrameCount = 0x7FFFFFFF;
inline constexpr int kOrcMaxSchedules = 8;
inline constexpr uint8_t kOrcMaxPyramidDepth = 6;

// The option parser stores any byte into these enumerations, so a reader tests for the values that it knows.

enum class OrcRcMode : uint8_t {
  kFixedQp = 0,
  kTm5A = 1,       // The frame-level controller.
  kLookahead = 2,  // The look-ahead controller.
  kTm5B = 32,      // The frame-level controller that keeps the limits of the coded picture buffer.
};

enum class OrcPresetKind : uint8_t {
  kNone = 0,
  kInteractive = 1,      // Letter i.
  kBasic = 2,            // Letter b.
  kConstantQuality = 3,  // Letter c.
  kSinglePass = 4,       // Letter s.
  kMultiPass = 5,        // Letter m.
  kHandheld = 6,         // Single pass, chosen by the handheld modes.
};

enum class OrcSearchMode : uint8_t {
  kExhaustive = 0,        // Every position within searchRange.
  kPreSearch = 1,         // One search per picture, ahead of the macroblock loop. It is refused.
  kLocalExhaustive = 2,   // Every position within searchMargin of the predictor.
  kCoarseExhaustive = 3,  // The same in steps of two samples.
  kCoarseWindow = 4,      // The window search in steps of two samples.
  kWindow = 5,            // The window search.
  kSubSampleOnly = 6,     // This and every higher mode: only the refinement around the predictor.
};

enum class OrcIntraTrialMode : uint8_t {
  kMeasure = 0,           // Trial encodes choose the intra modes.
  kEstimateWithHint = 1,  // Estimates do, helped by the flatness map. The parser refuses it, the encoder does not.
  kEstimate = 2,
};

enum class OrcDeblockMode : uint8_t {
  kOn = 0,
  kOff = 1,
  kInsideSlices = 2,
  kOnWithOffsets = 3,
  kInsideSlicesWithOffsets = 4,
};

// The moving band of forced intra macroblocks.
enum class OrcRefreshMode : uint8_t {
  kOff = 0,
  kPictureCursor = 1,
  kSliceCursors = 2,
  kPhasedPictureCursor = 3,
};

// How multi-pass planning lays out the B pictures.
enum class OrcPlanStructure : uint8_t {
  kAsAnalysed = 0,
  kComplexityLimited = 1,
  kHierarchical = 2,
};

// The prediction direction that B macroblocks must not use. The encoder refuses the two lists.
enum class OrcExcludedDirection : uint8_t { kList0 = 0, kList1 = 1, kBi = 2, kNone = 255 };

// What to crop from each edge, in the crop units of H.264 7.4.2.1.1.
struct OrcCropValues {
  int16_t left = 0, right = 0, top = 0, bottom = 0;
};

// Values that the option parser accepts and keeps, but that change nothing in the stream.
struct OrcInertSettings {
  bool quiet = false;
  bool preSearchOption = false;
  bool realTimePreset = false;
  uint8_t secondRefCount = 0;  // At most 5.
  uint8_t modeMarker = 0;
  uint8_t motionOptionA = 0, motionOptionB = 0;
  uint8_t skipOption = 0;
  uint8_t byteA = 0, byteB = 0, byteC = 0, byteD = 0;
  uint16_t shortWord = 0;
  uint32_t wordA = 0, wordB = 0;
  const char* text = nullptr;
  uint8_t listCount = 0;
  std::array<uint8_t, 16> list = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
};

// Text fields point into the parser's tokens, which must outlive the record's use.
struct OrcEncoderSettings {
  // Pictures.
  int16_t width = 352;
  int16_t height = 288;
  int16_t codedHeight = 0;  // Of one coded picture: height, or half of it with field coding.
  bool cropEnabled = false;
  OrcCropValues cropValues;
  uint32_t frameCount = kOrcUnknownFrameCount;
  bool fieldCoding = false;
  bool monochrome = false;  // chroma_format_idc 0.

  // The profile and level asked for, and those that OrcApiDeriveSpsLevel finds to signal.
  uint8_t profileIdc = 77;
  uint8_t levelIdc = 0;       // 0: choose one.
  uint8_t minLevelIdc = 0;    // The lowest level to signal,
  bool minLevelSet3 = false;  // and its constraint_set3_flag.
  uint8_t spsProfileIdc = 77;
  uint8_t spsLevelIdc = 32;
  bool constraintSet0Flag = false;
  bool constraintSet1Flag = false;
  bool constraintSet2Flag = false;
  bool constraintSet3Flag = false;
  uint32_t levelCpbSize = 0;  // MaxCPB of the signalled level, in bits.

  // Coding tools.
  bool cabac = false;
  bool secondCabacPps = false;  // A second picture parameter set that selects CABAC.
  bool transform8x8 = false;
  bool scalingMatrices = false;
  bool direct8x8Inference = false;  // direct_8x8_inference_flag.
  bool directSpatial = true;        // direct_spatial_mv_pred_flag, where the picture leaves it open.
  int16_t chromaQpOffset = 0;
  bool weightedP = false;      // Explicit weights in P slices.
  bool weightedB = false;      // Explicit weights in B slices.
  bool searchWeights = false;  // Weights that are estimated but not signalled.
  bool chromaWeights = false;

  // Slices.
  uint32_t sliceCount = 1;
  bool unevenSlices = false;  // The uneven split of the first four slices.
  OrcRefreshMode refreshMode = OrcRefreshMode::kOff;
  bool recvSliceList = false;  // Which of a frame request's three lists of first macroblocks are honoured.
  bool skipSliceList = false;
  bool dupeSliceList = false;

  // Deblocking filter.
  OrcDeblockMode deblockMode = OrcDeblockMode::kOn;
  int8_t deblockAlphaOffset = 0;
  int8_t deblockBetaOffset = 0;
  uint8_t deblockQpThreshold = 0;  // Modes above kOff become kOff in pictures with a lower QP.
  bool skipNonRefDeblock = false;  // Non-reference pictures are left unfiltered.

  // Picture types and references.
  uint32_t keyInterval = kOrcNoPeriod;  // Frames between IDR pictures.
  uint32_t iPeriod = kOrcNoPeriod;      // Frames between I pictures.
  float keyIntervalSeconds = kOrcNoPeriodSeconds;
  float iPeriodSeconds = kOrcNoPeriodSeconds;
  uint8_t bFrames = 1;           // B frames between anchors.
  uint8_t bPictures = 1;         // The same in coded pictures: twice bFrames with field coding.
  uint8_t bPyramidDepth = 0;     // 0..6 temporal levels; depth d gives 2^(d-1) - 1 B pictures.
  uint8_t pInsteadOfB = 0;       // Not 0: the pictures between anchors are P pictures; 2: those of temporal level 1.
  bool basicPatternB = false;    // The basic frame-type decision makes B pictures rather than P.
  int8_t refCount = 1;           // Reference pictures to search.
  bool explicitMarking = false;  // Reference pictures are released by marking commands.

  // Rate control.
  OrcRcMode rcMode = OrcRcMode::kFixedQp;
  uint32_t bitRate = 200000;  // Bits per second.
  float frameRate = 30.0f;
  float explicitFrameRate = 0.0f;  // The rate given by option, or the highest seen; the level is derived from it.
  float lastFrameRate = 0.0f;      // That of the last picture submitted.
  uint8_t qp = 26;                 // The default of the next three, and of a plan.
  uint8_t qpI = 26;
  uint8_t qpP = 26;
  uint8_t qpB = 26;
  uint16_t quality = 767;   // 0..1023, mapped onto the QPs by the presets.
  uint8_t levelQpStep = 0;  // Added for each temporal level.
  uint8_t nonRefQpOffset = 0;
  bool mbQpModulation = false;  // The QP follows each macroblock's texture.
  int16_t measureTarget = -1;   // The motion measure at which a picture's QP is left alone; not above 0: none.
  uint32_t bitLimitFactor = 0;  // The frameSizeLimit of each request takes its place.
  bool reencode = false;        // A picture may be coded again at another QP.
  bool bufferChecks = false;    // It is coded again when it would break the buffer.
  bool sizeGuard = false;       // Frames are dropped in a pattern when pictures stay too large.
  uint8_t sizeGuardWindow = 0;
  bool decodeCostControl = false;     // The cost of decoding is measured and limited; also turns the statistics on.
  uint32_t decodeCostBudget = 36000;  // Kept; the budget itself comes from the bucket.
  uint8_t decodeCostBucketLength = 0;

  // The TM5 controllers.
  uint32_t rcGopLength = 0;
  bool rcContinuous = false;
  bool rcRollover = false;
  bool rcSceneHints = false;
  bool rcIntraOffset = true;  // Controller A only, as are the next four.
  bool rcModel = true;
  uint32_t rcBufferFrames = 3;
  float rcIntraQpCapFactor = 1.5f;
  bool rcLowRateCap = false;
  bool rcRateTracking = false;        // Controller B follows the bit rate and frame rate of each request,
  uint8_t rcTrackingGopLength = 120;  // with this GOP length.

  // The coded picture buffer.
  double cpbSeconds = 0.0;  // Its size; not above 0: no buffer model.
  uint32_t cpbBitRate = 0;  // 0: bitRate.
  bool cbrFlag = false;
  bool cpbPartialDelay = false;  // The two switches of OrcRcCpbSetLevels.
  bool cpbMinimumMargin = false;
  bool cpbIntraOverrunCheck = false;  // Planning treats an intra picture that overruns as an underflow.
  uint32_t cpbOption = 0;             // Kept, but of no effect on the buffer model.
  bool cpbFloorSizes = false;         // Above 6 Mbit/s the buffer's sizes are raised to suit the first picture's rate.
  // Delivery schedules, for the single-pass preset and for plans: at most scheduleCapBits[i] in any
  // scheduleWindowMs[i].
  uint8_t scheduleCount = 0;
  std::array<uint32_t, kOrcMaxSchedules> scheduleCapBits{};
  std::array<uint32_t, kOrcMaxSchedules> scheduleWindowMs{};
  bool scheduleChecks = false;  // A picture that would break a schedule is coded again.

  // Pre-analysis.
  uint8_t lookaheadDepth = 0;      // Pictures analysed ahead of the one being decided.
  uint8_t extraHistory = 0;        // Analysed pictures kept behind it.
  uint8_t pipelineDepth = 0;       // Pictures analysed at once; 0: the thread count.
  uint8_t lookaheadMotion = 0;     // Not 0: motion is estimated in the look-ahead.
  uint8_t temporalStatistics = 0;  // Not 0: statistics follow that motion.
  bool fullDensityLookahead = false;
  uint8_t gopAnalysis = 0;    // 1: the analysis chooses the length of each run of B pictures.
  int16_t sceneCutKeys = 0;   // Above 0: a scene cut starts a key frame.
  uint8_t motionMasking = 0;  // 0 off; 2 heeds the plan's scene cuts.

  // Pre-filters.
  uint8_t diffusionIterations = 0;
  uint16_t blurStrength = 0;
  uint8_t blurIterations = 0;
  uint32_t wsadDenoise = 0;
  uint32_t unsharpLevel = 0;
  uint32_t medianFilter = 0;
  uint32_t mbDenoiseMode = 0;

  // Multi-pass planning.
  int8_t passCount = 0;          // Above 0 the encoder plans over that many passes.
  bool analysisOnly = false;     // Pictures are analysed and logged, but not coded.
  bool honourSkipTable = false;  // Frames that the plan marks as final are not coded again.
  uint8_t planMode = 0;
  bool planScheduleSeries = false;
  uint32_t planBitsTarget = 0;    // 1: a pass that lands near the rate fixes the total of bits.
  uint8_t planUnderflowMode = 0;  // 1: the bits that underflows need are taken into the plan.
  bool planKeepIntra = false;     // I pictures inside an underflow are not turned into P pictures.
  uint8_t planFrameTypes = 0;     // 1: frame types are planned anew from the first pass.
  OrcPlanStructure planStructure = OrcPlanStructure::kAsAnalysed;
  bool planComplexAnchors = false;     // A P picture of high complexity may start a new group.
  bool planKindsByLevel = false;       // A frame's kind follows its temporal level.
  bool frameUserData = true;           // The caller may keep data with each planned frame.
  const char* planFileName = nullptr;  // Must be null when there are passes.

  // Motion search. Ranges are in whole samples.
  OrcSearchMode searchMode = OrcSearchMode::kExhaustive;
  uint32_t searchRange = 16;
  uint32_t searchMargin = 2;      // The range of the modes above kPreSearch.
  uint32_t maxVerticalMv = 0;     // 0: the level's, which also caps it. Bounds searchRange + searchMargin.
  uint32_t maxSubMbRectSize = 0;  // 576 where the level limits it (H.264 A.3.1), else 0.
  uint8_t quarterPelSteps = 2;    // The fast search's limits: quarter-sample diamonds,
  uint8_t halfPelSteps = 1;       // half-sample diamonds
  uint8_t hexagonSteps = 8;       // and hexagons.

  // The kernels of every stage. OrcApiEncoderCreate takes them from OrcSimdLevel(), and the handle keeps them.
  OrcSimd simd = OrcSimd::kSse2;

  // Mode decision.
  bool fastMbPath = false;
  OrcIntraTrialMode intraTrialMode = OrcIntraTrialMode::kMeasure;
  uint8_t intraCheckMode = 0;    // 2 and 3: a test of the neighbours may skip the intra trials.
  uint8_t subPartitionMode = 0;  // 4: 8x8 blocks are tried whole before they are split.
  uint8_t skipTestMode = 0;      // 2: a good enough skip is accepted at once.
  uint8_t skipFallbackMode = 0;  // 1: a poor skip seeds the inter trials.
  uint8_t topListSize = 23;      // Inter candidates that reach the full trial.
  uint16_t lambdaCap = 65535;
  uint8_t skipDistortionScale = 0;  // 1: the skip trial scales its distortion,
  bool fastUnscaledSkip = false;    // though not on the fast path when this is set.
  uint8_t intraWeight = 1;
  uint8_t interWeight = 1;
  uint8_t biDiscount = 0;      // In 256ths, off the distortion of bi-prediction.
  uint8_t bInterDiscount = 0;  // In 256ths, off the inter cost in B slices.
  uint8_t bIntraQpFactor = 0;
  bool flatIntraSkip = false;  // Flat macroblocks try Intra16x16 alone.

  // Macroblock types that the decision may use.
  bool intra16x16Only = false;
  bool intra8x8Only = false;
  bool intra4x4Only = false;
  bool noFastIntra4x4 = false;
  bool iSliceIntra8x8Only = false;  // Fast path only.
  bool transform8x8Only = false;    // Of inter macroblocks.
  bool noInter = false;
  bool noIntraInP = false;
  bool noIntraInB = false;
  bool pSkipOn = true;
  bool bSkipOn = true;
  bool bDirectOn = true;
  bool b8x8On = true;
  bool pNoSub8x8 = false;
  bool bNoSub8x8 = false;
  bool pNo16x8 = false;  // Nor 8x16 and 8x8.
  bool bNo16x8 = false;
  OrcExcludedDirection excludedDirection = OrcExcludedDirection::kNone;

  // Video usability information (H.264 E.1.1).
  bool vuiPresent = false;
  uint32_t aspectRatioIdc = 0;
  uint32_t sarWidth = 0;
  uint32_t sarHeight = 0;
  uint32_t videoFormat = 5;
  bool videoFullRange = false;
  uint32_t colourPrimaries = 2;
  uint32_t transferCharacteristics = 2;
  uint32_t matrixCoefficients = 2;
  bool chromaLocPresent = false;
  uint8_t chromaLocTop = 2;
  uint8_t chromaLocBottom = 2;
  uint32_t hrdCpbSizeValueMinus1 = 0;
  uint32_t hrdCpbSizeScale = 10;
  uint32_t hrdBitRateValueMinus1 = 0;
  uint32_t hrdBitRateScale = 0;

  // Tags and statistics.
  bool ditherTagSei = false;     // Every frame carries the dither-control tag.
  bool noiseTagEnabled = false;  // Every IDR picture carries the noise tag,
  uint8_t noiseTagValue = 9;     // with this strength, 0..12.
  bool lumaPsnr = false;         // Each frame's luma PSNR is measured.
  uint8_t statisticsMode = 1;    // Not 0: PSNR statistics are gathered.
  bool exportPictures = false;   // With analysisOnly, the pre-filtered pictures are kept for the caller.
  const char* exportName = nullptr;

  // Threads.
  uint8_t threadCount = 0;             // Slice threads of one core; 0: by the processor count.
  bool frameThreads = false;           // Several frames are coded at once, each by a worker.
  bool frameThreadsRequested = false;  // As the options asked; a reconfiguration may switch frameThreads by it.
  uint8_t workerCount = 1;             // OrcApiSettingsInit makes it the processor count.
  uint8_t frameThreadSlices = 1;

  OrcPresetKind presetKind = OrcPresetKind::kNone;
  const char* inputName = nullptr;  // Command-line use only.
  const char* outputName = nullptr;
  OrcInertSettings inert;
};

}  // namespace orcane
