// Turns the session's properties into settings of the H.264 library: an option string by usage, then adjustments.
#pragma once

#include "codecs/h264/encoder_properties.h"
#include "orcane/encoder/frame_request.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace kestrix::h264 {

// `usage` when it has a preset, else Usage::kDefault.
Usage SupportedUsage(Usage usage);

// Fills `settings`, which hold the library's defaults and the picture size, and the rates of `request`.
// OrcErrParam: Baseline with CABAC. OrcErrRange: no level, or not the chosen one, holds the stream.
// Throws std::bad_alloc.
[[nodiscard]] orcane::OrcStatus ApplyPreset(const EncoderProperties& properties, orcane::OrcEncoderSettings& settings,
                                            orcane::OrcEncodeFrameRequest& request);

}  // namespace kestrix::h264
