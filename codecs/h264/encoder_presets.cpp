/*
 * Turns a usage and the client's properties into settings for the library. The usage first selects
 * a string of switches, which the library's own parser applies; the typed properties are then laid
 * over the result, so they win wherever both set a field. How much a client may override depends
 * on the usage, from profile, slices and threads in the default one down to the key frame interval
 * with fixed quality. The resulting rates are also copied into the frame request, as its starting
 * values.
 */
#include "codecs/h264/encoder_presets.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "orcane/api/options.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/encoder/slice_layout.h"

namespace kestrix::h264 {
namespace {

using namespace orcane;

// By area, but for nine portrait sizes, which count as the landscape class of their width.
enum class SizeClass { kQcif, kCif, kVga, k720p, kLarger };

SizeClass H264VideoEncoder_SizeClassForDimensions(int width, int height) {
  if (width == 80 && (height == 128 || height == 192 || height == 256)) return SizeClass::kQcif;
  if (width == 160 && (height == 256 || height == 384 || height == 512)) return SizeClass::kCif;
  if (width == 320 && (height == 480 || height == 720 || height == 960)) return SizeClass::kVga;
  const int area = width * height;
  // Each limit that the area exceeds adds one, so the limits must rise in the order of the enum.
  // An area above CIF but not above VGA gives 2, which is kVga; an area equal to a limit stays in
  // the lower class.
  return static_cast<SizeClass>((area > kOrcAreaQcif) + (area > kOrcAreaCif) + (area > kOrcAreaVga) +
                                (area > kOrcArea720p));
}

// The switches of each usage's preset, which follow the picture's size.
std::string H264VideoEncoder_FormatUsage0Options(const OrcEncoderSettings& settings) {
  constexpr int kDefaultBitRates[] = {200'000, 500'000, 1'500'000, 6'000'000, 8'000'000};  // By SizeClass.
  const SizeClass size = H264VideoEncoder_SizeClassForDimensions(settings.width, settings.height);
  return "-133 1 -160 -30 2 -74 -22 30 -111 1 -101 s -20 " + std::to_string(kDefaultBitRates[static_cast<int>(size)]);
}

std::string H264VideoEncoder_FormatUsage1Options(const OrcEncoderSettings& settings) {
  const SizeClass size = H264VideoEncoder_SizeClassForDimensions(settings.width, settings.height);
  // Only the VGA class gets the higher number; smaller and larger pictures alike get 800000.
  return std::string("-74 -160 -220 -101 i -20 ") + (size == SizeClass::kVga ? "1500000" : "800000");
}

std::string H264VideoEncoder_FormatUsage6Options(const OrcEncoderSettings& settings) {
  if (OrcApiArea(settings) <= kOrcAreaQvga) return "-116 -160";
  if (OrcApiArea(settings) <= kOrcAreaVga) return "-129 -160";
  // Above VGA, the handheld usage takes the default usage's switches, though Apply still treats it
  // as a buffered one.
  return H264VideoEncoder_FormatUsage0Options(settings);
}

std::string H264VideoEncoder_FormatUsage7Options() { return "-221 -160"; }

std::string H264VideoEncoder_FormatUsage8Options() { return "-141 -160"; }

std::string OptionsFor(Usage usage, const OrcEncoderSettings& settings) {
  switch (usage) {
    case Usage::kConference:
      return H264VideoEncoder_FormatUsage1Options(settings);
    case Usage::kFixedQuality:
      return "-68 -160 -101 c -23 0 -20 0";
    case Usage::kHighDefinition:
      return H264VideoEncoder_FormatUsage7Options();
    case Usage::kBaseline:
      return H264VideoEncoder_FormatUsage8Options();
    case Usage::kHandheld:
      return H264VideoEncoder_FormatUsage6Options(settings);
    case Usage::kDefault:
      break;
  }
  return H264VideoEncoder_FormatUsage0Options(settings);
}

uint32_t H264VideoEncoder_MaxBitRateForLevel(int level_idc) {
  // The row is capped at the top one, so that a level beyond the table uses the last entry rather
  // than reading past the end.
  return OrcLevelMaxBitRate(kOrcEncoderLevels[std::min(OrcLevelRow(level_idc), kOrcTopLevelRow)]);
}

// Works directly on the caller's settings through references, so it must not outlive them, and a
// failure leaves them partly changed.
class Preset {
 public:
  Preset(const EncoderProperties& properties, OrcEncoderSettings& settings)
      : properties_(properties), settings_(settings), usage_(SupportedUsage(properties.usage)) {}

  OrcStatus Apply() {
    const bool takesProfile = usage_ == Usage::kDefault;
    // Set before the parse, so the option string is read on top of these values. Only the default
    // usage honours the client's profile and level; the others start from Main and level 0.
    settings_.profileIdc = static_cast<uint8_t>(takesProfile ? properties_.profile : kProfileMain);
    settings_.levelIdc = static_cast<uint8_t>(takesProfile ? properties_.level : 0);
    if (usage_ == Usage::kDefault || usage_ == Usage::kConference) settings_.quarterPelSteps = 0;
    ORC_TRY(H264VideoEncoder_ParseOptionString());

    switch (usage_) {
      case Usage::kDefault:
        return H264VideoEncoder_ApplyUsage0Preset();
      case Usage::kConference:
        H264VideoEncoder_ApplyUsage1Preset();
        return OrcOk;
      case Usage::kFixedQuality:
        H264VideoEncoder_ApplyUsage4Preset();
        return OrcOk;
      default:
        ApplyBuffered();
        return OrcOk;
    }
  }

 private:
  OrcStatus H264VideoEncoder_ParseOptionString() {
    // The size comes first and the switches follow, as in "640 480 -221 -160" for a
    // high-definition usage.
    std::string text =
        std::to_string(settings_.width) + ' ' + std::to_string(settings_.height) + ' ' + OptionsFor(usage_, settings_);
    return OrcApiParseOptions(OrcApiSplitOptions(text), settings_);
  }

  OrcStatus H264VideoEncoder_ApplyUsage0Preset() {
    // The level check refuses more slices than macroblocks, which must not befall a client that asked for none.
    settings_.sliceCount = std::min<uint32_t>(settings_.sliceCount, OrcEncPictureMbs(settings_));
    // Comes after the cap, so a number that the client gives is not lowered but left for the level
    // check to judge.
    if (properties_.slices > 0) settings_.sliceCount = static_cast<uint32_t>(properties_.slices);
    if (properties_.cores > 0) settings_.threadCount = static_cast<uint8_t>(properties_.cores);
    if (settings_.lookaheadMotion != 0 && settings_.lookaheadDepth > 0) settings_.sceneCutKeys = 1;
    ORC_TRY(ApplyProfile());
    ApplyGopAndRates();
    // Comes last, when slices, profile and rates are final. A level of 0 means that none was asked
    // for, and the library selects one.
    return settings_.levelIdc != 0 ? OrcApiCheckLevel(settings_) : OrcApiSelectLevel(settings_);
  }

  OrcStatus ApplyProfile() {
    const bool baseline = settings_.profileIdc == kProfileBaseline;
    // Baseline has no CABAC, so asking for both is an error. With no entropy mode given, Baseline
    // uses CAVLC and the other profiles use CABAC.
    if (baseline && properties_.entropyMode == EntropyMode::kCabac) return OrcErrParam;
    // Any profile other than Baseline and Main is treated as High, the only one here that gets the
    // 8x8 transform.
    if (!baseline && settings_.profileIdc != kProfileMain) settings_.profileIdc = kProfileHigh;

    settings_.cabac = !baseline && properties_.entropyMode != EntropyMode::kCavlc;
    settings_.transform8x8 = settings_.profileIdc == kProfileHigh;
    if (!settings_.transform8x8) settings_.scalingMatrices = false;
    if (baseline) {
      settings_.bFrames = 0;
      settings_.weightedP = settings_.weightedB = false;
    }
    return OrcOk;
  }

  // The conference preset keeps the parser's GOP, and takes only the rates that it is given.
  void H264VideoEncoder_ApplyUsage1Preset() {
    ApplyGivenRates();
    // Switches on the three kinds of slice list that a conference client may pass along with each
    // frame.
    settings_.recvSliceList = settings_.skipSliceList = settings_.dupeSliceList = true;
  }

  // Of the client's properties only the key frame interval is applied to the settings; its rates
  // are not.
  void H264VideoEncoder_ApplyUsage4Preset() {
    H264VideoEncoder_ApplyUsage4Quality();
    H264VideoEncoder_ApplyIntervalSettings();
  }

  // Fixed QPs, from the quality that this usage sets itself (516, which gives QP 26).
  void H264VideoEncoder_ApplyUsage4Quality() {
    settings_.rcMode = OrcRcMode::kFixedQp;
    settings_.quality = 516;
    OrcApiSetAllQps(settings_, OrcApiQualityToQp(settings_.quality, kOrcBasicQualityBounds));
  }

  void ApplyBuffered() {
    // Describes the buffer that the option string gave, using its own cpb fields and not the
    // bitRate that is replaced next.
    H264VideoEncoder_SetRateModelParameters();
    ApplyGopAndRates();
  }

  // The HRD fields (H.264 E.2.2) of the option string's buffer.
  void H264VideoEncoder_SetRateModelParameters() {
    const auto bits = static_cast<uint32_t>(settings_.cpbBitRate * settings_.cpbSeconds + 0.5);
    settings_.cbrFlag = false;
    settings_.hrdBitRateScale = 7;
    // With a scale of 7 the unit is 64 << 7 = 8192 bits a second. A rate of 1000000 is stored as
    // 122, which reads back as 123 units or 1007616, so the declared rate is never below the real
    // one.
    settings_.hrdBitRateValueMinus1 = settings_.cpbBitRate >> (6 + settings_.hrdBitRateScale);
    // Here the unit is 16 bits shifted by hrdCpbSizeScale, which keeps the value it already had.
    settings_.hrdCpbSizeValueMinus1 = bits >> (4 + settings_.hrdCpbSizeScale);
  }

  void ApplyGopAndRates() {
    if (properties_.sourceFrameCount != 0) settings_.frameCount = static_cast<uint32_t>(properties_.sourceFrameCount);
    H264VideoEncoder_ApplyIntervalSettings();
    if (!properties_.allowFrameReordering && usage_ != Usage::kHandheld) settings_.bFrames = 0;
    // Copied only once bFrames is final. The handheld usage keeps its B frames even if the client
    // disallows reordering.
    settings_.bPictures = settings_.bFrames;
    H264VideoEncoder_ApplyDataRateSettings();
    OrcApiSetGopDefaultsB(settings_);
  }

  // Either limit, once given, replaces both of the preset's.
  void H264VideoEncoder_ApplyIntervalSettings() {
    const int32_t frames = properties_.maxKeyFrameInterval;
    const float seconds = properties_.maxKeyFrameIntervalDuration;
    // Zero or less means not given, and the negated test also turns away a NaN. With 30 frames and
    // no duration, the interval becomes 30 frames and the preset's seconds become 0.
    if (frames <= 0 && !(seconds > 0)) return;
    settings_.keyInterval = static_cast<uint32_t>(std::max(frames, 0));
    settings_.keyIntervalSeconds = seconds > 0 ? seconds : 0.0f;
  }

  void ApplyGivenRates() {
    if (properties_.expectedFrameRate > 0) settings_.frameRate = static_cast<float>(properties_.expectedFrameRate);
    if (properties_.bitRate > 0) settings_.bitRate = static_cast<uint32_t>(properties_.bitRate);
  }

  void H264VideoEncoder_ApplyDataRateSettings() {
    ApplyGivenRates();
    if (properties_.bitRate <= 0) {
      // Ten bits a second for each pixel: 640 by 480 gives 3072000, unless the maximum for the
      // client's level is lower. The product needs 64 bits, as the largest picture allowed, 32767
      // by 32767, would overflow 32.
      const uint64_t byArea = uint64_t{10} * static_cast<uint32_t>(OrcApiArea(settings_));
      settings_.bitRate =
          static_cast<uint32_t>(std::min<uint64_t>(byArea, H264VideoEncoder_MaxBitRateForLevel(properties_.level)));
      settings_.rcMode = OrcRcMode::kLookahead;
      return;
    }
    OrcApiSetAllQps(settings_, 26);
    const bool mayLookAhead = usage_ == Usage::kDefault || usage_ == Usage::kHighDefinition;
    // Look-ahead stays only if the options chose it and the usage is one of these two. Every other
    // case with a given bit rate moves to kTm5B.
    if (!mayLookAhead || settings_.rcMode != OrcRcMode::kLookahead) settings_.rcMode = OrcRcMode::kTm5B;
    // Comes last so that it overrides the choice above: without a frame rate, a bit rate cannot be
    // shared out among pictures, and the QP of 26 set before is used.
    if (!(settings_.frameRate > 0)) settings_.rcMode = OrcRcMode::kFixedQp;
  }

  const EncoderProperties& properties_;
  OrcEncoderSettings& settings_;
  const Usage usage_;
};

}  // namespace

Usage SupportedUsage(Usage usage) {
  constexpr Usage kOthers[] = {Usage::kConference, Usage::kFixedQuality, Usage::kHandheld, Usage::kHighDefinition,
                               Usage::kBaseline};
  // Any value outside the list becomes kDefault, so a new usage has to be added here as well as in
  // OptionsFor.
  return std::ranges::count(kOthers, usage) != 0 ? usage : Usage::kDefault;
}

OrcStatus ApplyPreset(const EncoderProperties& properties, OrcEncoderSettings& settings,
                      OrcEncodeFrameRequest& request) {
  ORC_TRY(Preset(properties, settings).Apply());
  // Reached only on success. These rates hold until UpdateRequest puts in those of the client or
  // of the picture.
  request.bitRate = settings.bitRate;
  request.frameRate = settings.frameRate;
  return OrcOk;
}

}  // namespace kestrix::h264
