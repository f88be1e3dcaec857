/*
 * Works in two phases on one settings record. First the predicates, which only read it, refuse
 * what cannot be coded; then the counts, rates and flags are narrowed in place. Apart from
 * disabled crop values, a refused record comes back unchanged. The order within the second phase
 * matters too, because the rate control test and the derived periods read the frame rate that was
 * corrected just before. Raising the level is a separate entry point that shares the reference
 * buffer test with the refusals.
 */
#include "orcane/encoder/settle_settings.h"

#include <algorithm>
#include <cstdlib>

#include "orcane/common/deblock.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/common/slice_header.h"
#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/level_limits.h"
#include "orcane/encoder/ratecontrol/rate_math.h"
#include "orcane/encoder/slice_layout.h"
#include "orcane/encoder/stream_headers.h"

namespace orcane {
namespace {

constexpr uint8_t kMaxWorkers = 32;
constexpr int kMaxBFrames = 31;
constexpr int kMaxDeblockOffset = 6;
constexpr uint32_t kMaxSearchRange = 2047;
constexpr float kDefaultFrameRate = 30.0f;

bool ProfileAllowsTools(const OrcEncoderSettings& settings) {
  switch (settings.spsProfileIdc) {
    case kProfileBaseline: {
      const bool weights = settings.fastMbPath && (settings.weightedP || settings.weightedB);
      const bool bReferences = settings.bPyramidDepth > 2 && settings.bFrames > 0;
      const bool cabac = settings.secondCabacPps && settings.frameThreads;
      return !weights && !bReferences && !cabac && !settings.fieldCoding && !settings.monochrome;
    }
    case kProfileMain:
      return !settings.monochrome;
    default:
      return OrcProfileHasHighSyntax(settings.spsProfileIdc);
  }
}

// With field coding the coded picture is one field, so a frame is two of them: 1920x544 fields
// have 120 * 34 = 4080 macroblocks each, and the frame has 8160.
int FrameMbs(const OrcEncoderSettings& settings) { return OrcEncPictureMbs(settings) * (settings.fieldCoding ? 2 : 1); }

// The buffer limit is in macroblocks, so the picture size decides how many references fit: with a
// limit of 32768 and frames of 8160, four take 32640 and pass, five take 40800 and fail.
bool HoldsReferences(const OrcLevelLimits& level, const OrcEncoderSettings& settings) {
  return OrcEncRefFrameCount(settings) * FrameMbs(settings) <= level.maxDpbMbs;
}

bool CropLeavesPicture(const OrcEncoderSettings& settings) {
  const OrcCropValues& crop = settings.cropValues;
  // Crop values count chroma samples, each two luma samples wide and high, or luma samples where
  // there is no chroma.
  const int unit = settings.monochrome ? 1 : 2;
  // The sign is tested first because a negative side could otherwise hide an excessive one in the
  // sum. At least one sample has to remain: at width 1920, left + right = 960 makes 1920 and is
  // refused.
  return std::min({crop.left, crop.right, crop.top, crop.bottom}) >= 0 &&
         unit * (crop.left + crop.right) < settings.width && unit * (crop.top + crop.bottom) < settings.codedHeight;
}

bool DeblockingIsValid(const OrcEncoderSettings& settings) {
  // The offsets go unchanged into the slice header's div2 fields, which H.264 limits to -6..6. The
  // mode is bounded because SetDeblocking uses it as a table index.
  return settings.deblockMode <= OrcDeblockMode::kInsideSlicesWithOffsets &&
         std::max(std::abs(settings.deblockAlphaOffset), std::abs(settings.deblockBetaOffset)) <= kMaxDeblockOffset;
}

bool AspectRatioFits(const OrcEncoderSettings& settings) {
  constexpr uint32_t kLastNamedRatio = 16;  // H.264 Table E-1 reserves those above it.
  const bool defined = settings.aspectRatioIdc <= kLastNamedRatio || settings.aspectRatioIdc == kExtendedSar;
  // The explicit width and height are 16-bit fields in the stream; they are checked even when a
  // named ratio is chosen.
  return defined && std::max(settings.sarWidth, settings.sarHeight) <= UINT16_MAX;
}

bool StructureIsValid(const OrcEncoderSettings& settings) {
  // Without B-frames the limit on bPictures is 0; with three it is 6.
  return settings.bFrames <= kMaxBFrames && settings.bPictures <= 2 * settings.bFrames &&
         settings.bPyramidDepth <= kOrcMaxPyramidDepth && !(settings.frameThreads && settings.workerCount == 0);
}

// A controller that carries its errors over from one group to the next must know the length of a group.
void DerivePeriods(OrcEncoderSettings& settings) {
  const double picturesPerSecond = (settings.fieldCoding ? 2.0 : 1.0) * settings.frameRate;
  const auto derive = [=](uint32_t& period, float seconds) {
    // Zero and kOrcNoPeriod both count as unset, and any other period is kept. Two seconds at 30
    // frames give 60, or 120 when each frame is coded as two fields.
    if (period == 0 || period == kOrcNoPeriod) period = OrcRcTruncate<uint32_t>(seconds * picturesPerSecond);
  };
  derive(settings.keyInterval, settings.keyIntervalSeconds);
  derive(settings.iPeriod, settings.iPeriodSeconds);
  // An iPeriod that is still 0 after the derivation would win the minimum, so the key interval
  // stands in for it.
  const uint32_t period =
      settings.iPeriod == 0 ? settings.keyInterval : std::min(settings.iPeriod, settings.keyInterval);
  // The group length is only ever lowered: with a period of 60, 250 becomes 60 and 30 stays. The
  // comparison is signed, so a value above INT32_MAX counts as negative.
  if (static_cast<int32_t>(period) < static_cast<int32_t>(settings.rcGopLength)) settings.rcGopLength = period;
}

}  // namespace

bool OrcEncRateControlActive(const OrcEncoderSettings& settings) {
  constexpr int kControllerBits = 0x23;
  // One of the masked mode bits is enough, but a mode alone is not: without a bit rate and a frame
  // rate above zero there is nothing to steer towards.
  return (static_cast<int>(settings.rcMode) & kControllerBits) != 0 && settings.bitRate > 0 &&
         settings.frameRate > 1e-7;
}

void OrcEncRaiseLevelForReferences(OrcEncoderSettings& settings) {
  size_t row = OrcLevelRow(settings.spsLevelIdc, settings.constraintSet3Flag);
  // Starts at the signalled level, so the level can rise but not fall. The walk ends at the top
  // row even if the references do not fit there; OrcEncSettleSettings refuses that case with
  // OrcErrRange.
  while (row < kOrcTopLevelRow && !HoldsReferences(kOrcEncoderLevels[row], settings)) {
    settings.spsLevelIdc = static_cast<uint8_t>(kOrcEncoderLevels[++row].level_idc);
    // Together with level_idc 11 this flag can mean level 1b, so it must not outlive the level it
    // was set for.
    settings.constraintSet3Flag = false;
  }
}

OrcStatus OrcEncSettleSettings(OrcEncoderSettings& settings) {
  // Comes before the checks so that leftover values of a disabled crop cannot cause a refusal.
  if (!settings.cropEnabled) settings.cropValues = {};
  if (settings.width <= 0 || settings.codedHeight <= 0) return OrcErrParam;
  if (!ProfileAllowsTools(settings) || !CropLeavesPicture(settings) || !DeblockingIsValid(settings) ||
      !AspectRatioFits(settings) || !StructureIsValid(settings) || settings.searchMode == OrcSearchMode::kPreSearch) {
    return OrcErrParam;
  }
  const OrcLevelLimits& topLevel = kOrcEncoderLevels.back();
  if (FrameMbs(settings) > topLevel.maxFs || !HoldsReferences(topLevel, settings)) return OrcErrRange;
  // Read as signed, a count above INT32_MAX is refused as well, and the cast to int below keeps
  // its value.
  if (static_cast<int32_t>(settings.sliceCount) <= 0) return OrcErrBadData;

  // OrcEncSliceJobsPrepare needs at least one macroblock for each slice: a 176x144 picture has 99,
  // so a request for 200 slices ends at 99 or at kOrcMaxSlices, whichever is less.
  settings.sliceCount =
      std::min<int>({static_cast<int>(settings.sliceCount), OrcEncPictureMbs(settings), kOrcMaxSlices});
  settings.refCount = static_cast<int8_t>(std::clamp<int>(settings.refCount, 1, kMaxRefIdxCount));
  settings.workerCount = std::min(settings.workerCount, kMaxWorkers);
  settings.searchRange = std::min(settings.searchRange, kMaxSearchRange);
  settings.frameRate = static_cast<float>(OrcRcUsableFrameRate(settings.frameRate, kDefaultFrameRate));
  settings.direct8x8Inference |= settings.fieldCoding;  // Required without frame_mbs_only_flag (H.264 7.4.2.1.1).
  settings.reencode |= settings.decodeCostControl;
  if (!OrcProfileHasHighSyntax(settings.spsProfileIdc)) settings.transform8x8 = settings.scalingMatrices = false;
  // Has to follow the correction of the frame rate, which both the test and DerivePeriods read.
  if (OrcEncRateControlActive(settings) && !settings.rcContinuous && settings.rcRollover) DerivePeriods(settings);
  return OrcOk;
}

}  // namespace orcane
