// The "avcC" record of a format description: the AVCDecoderConfigurationRecord of ISO/IEC 14496-15.

#pragma once

#include <kestrix/kestrix.h>

#include <cstdint>
#include <span>

#include "codecs/status.h"
#include "orcane/api/decoder.h"

namespace kestrix::h264 {

inline constexpr KXStatus kErrorMalformedConfiguration = -1;
inline constexpr KXStatus kErrorTruncatedParameterSet = -2;

struct AvcConfiguration {
  orcane::OrcNalFormat nalFormat = orcane::OrcNalFormat::kLength4;
  orcane::OrcParameterSets sets;
  orcane::OrcPicGeometry geometry;  // of the first SPS
};

// Besides the statuses above: OrcErrFormat for more or longer sets than are supported, and the failure of the first
// SPS. May throw std::bad_alloc.
KXStatus H264VideoDecoder_ParseAVCDecoderConfiguration(std::span<const uint8_t> record,
                                                       AvcConfiguration& configuration);
KXStatus H264VideoDecoder_CopyParameterSetsFromFormatDescription(ZDFormatDescriptionRef description,
                                                                 AvcConfiguration& configuration);

}  // namespace kestrix::h264
