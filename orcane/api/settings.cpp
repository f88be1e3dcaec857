/*
 * Fills in default settings and computes some settings from others. The functions keep no state:
 * each works on the structure it is handed, so the fields it reads, such as picture size,
 * key-frame periods or quality, must be set before the call. The key-interval functions build on
 * each other, each adding fields to what the simpler one sets.
 */
#include "orcane/api/settings.h"

#include <algorithm>

#include "orcane/os/cpu.h"

namespace orcane {
namespace {

// The key-frame period of a stream that states it only in seconds.
uint32_t PeriodFromSeconds(const OrcEncoderSettings& s) {
  const double frames = double{s.keyIntervalSeconds} * s.frameRate;
  // The range test guards the cast, which is undefined for values that do not fit. 2 seconds at
  // 29.97 give 59.94 and thus 59 frames; 0 seconds fall back to 31.
  const bool usable = s.keyIntervalSeconds != kOrcNoPeriodSeconds && frames >= 1 && frames < kOrcNoPeriod;
  return usable ? static_cast<uint32_t>(frames) : kOrcDefaultGopLength;
}

}  // namespace

OrcStatus OrcApiSettingsInit(OrcEncoderSettings* settings) {
  if (settings == nullptr) return OrcErrParam;
  *settings = {};
  // The cap keeps the byte from wrapping: 256 processors would otherwise be stored as 0.
  settings->workerCount = static_cast<uint8_t>(std::min(OrcOsProcessorCount(), 255));
  return OrcOk;
}

int OrcApiSizeClass(int pixels) {
  if (pixels >= 276480) return 4;
  // A straight line from 0 at 174080 pixels to 4 at 276480, rounded to nearest: 480x480 gives
  // 276480 / 102400, cut to 2.
  return pixels <= 174080 ? 0 : (4 * pixels - 645120) / 102400;
}

double OrcApiSizeFactor(int pixels) { return pixels > kOrcAreaQvga ? 1.0 : 2.6; }

void OrcApiSettingsClearThreads(OrcEncoderSettings& s) {
  s.threadCount = 0;
  s.frameThreads = false;
}

void OrcApiSettingsFrameThreads(OrcEncoderSettings& s) {
  s.sliceCount = s.frameThreadSlices;
  s.threadCount = 1;
  s.frameThreads = true;
}

void OrcApiSetGopDefaultsA(OrcEncoderSettings& s) {
  s.rcLowRateCap = true;
  // Intervals 0 and 1 give a length of 1, and 5 gives 3, so the length is never 0.
  if (s.keyInterval <= 5) {
    s.rcIntraQpCapFactor = 1.5f;
    s.rcBufferFrames = s.rcGopLength = s.keyInterval / 2 + 1;
    return;
  }
  s.rcIntraQpCapFactor = 1.25f;
  s.rcGopLength = std::min(s.keyInterval, kOrcDefaultGopLength);
  s.rcBufferFrames = s.keyInterval <= kOrcDefaultGopLength ? 5 : kOrcDefaultGopLength;
}

void OrcApiSetGopDefaultsB(OrcEncoderSettings& s) {
  s.rcIntraQpCapFactor = 1.5f;
  if (s.keyInterval == 1 || s.iPeriod == 1) {
    s.rcGopLength = s.rcBufferFrames = 1;
    return;
  }
  s.rcBufferFrames = 30;
  if (s.keyInterval == kOrcNoPeriod) {
    s.rcGopLength = kOrcDefaultGopLength;
  } else if (s.keyInterval == 0) {
    // An interval of 0 means that the period is stated in seconds.
    s.rcGopLength = PeriodFromSeconds(s);
  } else {
    // An iPeriod of 0 is ignored; 15 within an interval of 60 gives 15.
    s.rcGopLength = s.iPeriod > 1 ? std::min(s.iPeriod, s.keyInterval) : s.keyInterval;
  }
}

void OrcApiSetKeyInterval(OrcEncoderSettings& s) {
  const int area = OrcApiArea(s);
  // Each limit that the area stays within adds a second: 1920x1080 gets 2, 1280x720 gets 3,
  // 640x480 gets 4 and 352x288 gets 5, or 150 frames.
  const uint32_t seconds = 2 + (area <= kOrcArea720p) + (area <= kOrcAreaWideSd) + (area <= kOrcAreaCif);
  s.keyInterval = 30 * seconds;
  s.keyIntervalSeconds = static_cast<float>(seconds);
}

void OrcApiKeyIntervalBySize(OrcEncoderSettings& s) {
  OrcApiSetKeyInterval(s);
  s.rcGopLength = s.keyInterval;
}

void OrcApiKeyIntervalBySizeB(OrcEncoderSettings& s) {
  s.sceneCutKeys = 1;
  s.gopAnalysis = 0;
  s.lookaheadMotion = 1;
  // Raises a depth of 0 to 1 and keeps a deeper one.
  s.lookaheadDepth = std::max<uint8_t>(s.lookaheadDepth, 1);
  OrcApiKeyIntervalBySize(s);
}

int OrcApiQualityToQp(int quality, const OrcQualityBounds& b) {
  const int loss = 1023 - std::clamp(quality, 0, 1023);
  // The later tests overwrite the earlier result, so they must run from the widest range to the
  // narrowest. Quality 600 is a loss of 423: with the basic bounds, 19 + ((7 * 168 + 128) >> 8) =
  // 24.
  int qp = b.qpC + (((b.qpD - b.qpC) * (loss - 511) + 256) >> 9);
  if (loss < 511) qp = b.qpB + (((b.qpC - b.qpB) * (loss - 255) + 128) >> 8);
  if (loss < 255) qp = b.qpA + (((b.qpB - b.qpA) * loss + 128) >> 8);
  return std::min(std::max(qp, b.qpA), b.qpD);
}

void OrcApiSetAllQps(OrcEncoderSettings& s, int qp) { s.qp = s.qpI = s.qpP = s.qpB = static_cast<uint8_t>(qp); }

void OrcApiQualityDefaults(OrcEncoderSettings& s, const OrcQualityBounds& bounds) {
  s.passCount = std::min<int8_t>(s.passCount, 1);
  s.bitRate = 0;
  s.rcMode = OrcRcMode::kFixedQp;
  s.rcGopLength = s.frameCount;
  OrcApiSetAllQps(s, OrcApiQualityToQp(s.quality, bounds));
}

void OrcApiSettingsLowDelay(OrcEncoderSettings& s) {
  if (s.rcMode == OrcRcMode::kFixedQp) s.analysisOnly = true;
  s.intraTrialMode = OrcIntraTrialMode::kEstimate;
  s.skipTestMode = 2;
  s.searchMargin = 2;
  s.topListSize = 5;
  s.b8x8On = false;
  s.skipNonRefDeblock = true;
  s.cabac = false;

  // Must be read before the lines below rewrite both flags.
  const bool wholeMbsOnly = s.pNo16x8 || s.bNo16x8;
  s.searchMode = wholeMbsOnly ? OrcSearchMode::kLocalExhaustive : OrcSearchMode::kWindow;
  s.pNoSub8x8 = s.bNoSub8x8 = !wholeMbsOnly;
  s.pNo16x8 = s.bNo16x8 = wholeMbsOnly || OrcApiArea(s) > kOrcAreaWideSd;
}

void OrcApiCopyToolFields(const OrcEncoderSettings& source, OrcEncoderSettings& destination, bool onlyEntropy) {
  using S = OrcEncoderSettings;
  const auto copy = [&](auto... fields) { ((destination.*fields = source.*fields), ...); };
  copy(&S::analysisOnly, &S::cabac);
  // Stops after the first group, leaving the other tools of the destination as they were.
  if (onlyEntropy) return;
  copy(&S::topListSize, &S::intraTrialMode, &S::intraCheckMode, &S::searchMode, &S::subPartitionMode, &S::skipTestMode,
       &S::searchMargin, &S::b8x8On, &S::pNoSub8x8, &S::pNo16x8, &S::bNo16x8, &S::intra16x16Only, &S::transform8x8);
}

}  // namespace orcane
