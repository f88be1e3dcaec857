// The session properties of the H.264 encoder. docs/encoder-properties.md describes them.
#pragma once

#include <kestrix/session.h>

#include <array>
#include <cstdint>

namespace kestrix::h264 {

// Values of "EncoderUsage". Any other number is stored, and becomes kDefault with the first frame.
enum class Usage : int32_t {
  kDefault = 0,
  kConference = 1,
  kFixedQuality = 4,
  kHandheld = 6,
  kHighDefinition = 7,
  kBaseline = 8,
};

enum class EntropyMode { kNotSet, kCavlc, kCabac };

inline constexpr int32_t kUnspecifiedColour = 2;

// Numbers that are 0 are not set.
struct EncoderProperties {
  Usage usage = Usage::kDefault;
  int32_t profile = 0;  // profile_idc
  int32_t level = 0;    // level_idc
  EntropyMode entropyMode = EntropyMode::kNotSet;
  int32_t slices = 0;
  int32_t cores = 0;

  int32_t bitRate = 0;
  double expectedFrameRate = 30.0;
  int32_t sourceFrameCount = 0;

  bool allowTemporalCompression = true;
  bool allowFrameReordering = true;
  int32_t maxKeyFrameInterval = 0;
  float maxKeyFrameIntervalDuration = 0.0f;

  // Codes of H.264 Tables E-1 and E-3 to E-5. The sample aspect ratio is in lowest terms.
  int32_t aspectRatioIdc = 1;
  int32_t sarWidth = 1;
  int32_t sarHeight = 1;
  int32_t colourPrimaries = kUnspecifiedColour;
  int32_t transferFunction = kUnspecifiedColour;
  int32_t ycbcrMatrix = kUnspecifiedColour;

  std::array<char, 1001> negotiationDetails{};  // Kept for the client; the encoder does not read it.
};

// These throw std::bad_alloc. Where a property has no value, CopyEncoderProperty leaves `valueOut` alone.
BQDictionaryRef SupportedEncoderProperties();
KXStatus SetEncoderProperty(EncoderProperties& properties, BQStringRef key, BQTypeRef value);
KXStatus CopyEncoderProperty(const EncoderProperties& properties, BQStringRef key, BQTypeRef* valueOut);

}  // namespace kestrix::h264
