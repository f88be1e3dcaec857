// The defaults of the encoder's settings, and the functions that derive some settings from others.
#pragma once

#include <cstdint>

#include "orcane/api/levels.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

// Fills in the library's defaults. OrcErrParam for null.
OrcStatus OrcApiSettingsInit(OrcEncoderSettings* settings);

// The picture areas at which defaults change.
inline constexpr int kOrcAreaQcif = 176 * 144;
inline constexpr int kOrcAreaQvga = 320 * 240;
inline constexpr int kOrcAreaCif = 352 * 288;
inline constexpr int kOrcAreaVga = 640 * 480;
inline constexpr int kOrcAreaWideSd = 960 * 480;
inline constexpr int kOrcArea720p = 1280 * 720;

inline int OrcApiArea(const OrcEncoderSettings& settings) { return settings.width * settings.height; }

// The diffusion iterations that suit a picture of this area, 0..4.
int OrcApiSizeClass(int pixels);

// The handheld modes' buffer size for a picture of this area, in seconds.
double OrcApiSizeFactor(int pixels);

void OrcApiSettingsClearThreads(OrcEncoderSettings& settings);
void OrcApiSettingsFrameThreads(OrcEncoderSettings& settings);

inline constexpr uint32_t kOrcDefaultGopLength = 31;

// The GOP parameters of the TM5 controllers, from the key-frame periods.
void OrcApiSetGopDefaultsA(OrcEncoderSettings& settings);
void OrcApiSetGopDefaultsB(OrcEncoderSettings& settings);

// Sets the key-frame interval by the picture's area; larger pictures get shorter ones. The second form also makes it
// the controller's GOP length, and the third turns on key frames at scene cuts as well.
void OrcApiSetKeyInterval(OrcEncoderSettings& settings);
void OrcApiKeyIntervalBySize(OrcEncoderSettings& settings);
void OrcApiKeyIntervalBySizeB(OrcEncoderSettings& settings);

// The QPs at qualities 1023, 768, 512 and 0.
struct OrcQualityBounds {
  int qpA, qpB, qpC, qpD;
};
inline constexpr OrcQualityBounds kOrcBasicQualityBounds = {12, 19, 26, 40};
inline constexpr OrcQualityBounds kOrcWideQualityBounds = {7, 19, 26, 40};

// Interpolates between the bounds.
int OrcApiQualityToQp(int quality, const OrcQualityBounds& bounds);

// Gives all picture types this QP.
void OrcApiSetAllQps(OrcEncoderSettings& settings, int qp);

// Turns rate control off and takes the QPs from `quality`.
void OrcApiQualityDefaults(OrcEncoderSettings& settings, const OrcQualityBounds& bounds);

// Chooses cheap tools, for a first pass.
void OrcApiSettingsLowDelay(OrcEncoderSettings& settings);

// Copies the tools that OrcApiSettingsLowDelay gives up, or of them only the entropy coder; and analysisOnly.
void OrcApiCopyToolFields(const OrcEncoderSettings& source, OrcEncoderSettings& destination, bool onlyEntropy);

// The conversions of option values that are taken as they stand, and of flags held in a whole word.
inline int32_t OrcApiIdentity(int32_t value) { return value; }
inline bool OrcApiIsNonZero(int32_t value) { return value != 0; }

}  // namespace orcane
