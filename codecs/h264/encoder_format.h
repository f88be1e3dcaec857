// How an encoded stream describes itself: the video usability information, and the format description.
#pragma once

#include <kestrix/plugin.h>

#include "codecs/h264/encoder_properties.h"
#include "orcane/api/encoder.h"
#include "platform/cxx/ref.h"

namespace kestrix::h264 {

inline constexpr orcane::OrcNalFormat kEncodedNalFormat = orcane::OrcNalFormat::kLength4;

// Sets the VUI from the properties and from the stream's first picture. KXErrorParameter for a chroma location that
// H.264 cannot express.
KXStatus DescribeVideo(const EncoderProperties& properties, WXImageBufferRef firstPicture,
                       orcane::OrcEncoderSettings& settings);

// The extensions of the format description, "avcC" among them. Throws std::bad_alloc.
KXStatus H264VideoEncoder_CreateFormatDescription(const orcane::OrcEncoder& encoder,
                                                  const orcane::OrcEncoderSettings& settings, Usage usage,
                                                  Ref<BQDictionaryRef>& extensions);

}  // namespace kestrix::h264
