#include "codecs/built_in_codecs.h"

#include <kestrix/codecs.h>

#include <initializer_list>

#include "codecs/dxva/decoder.h"
#include "codecs/h264/decoder.h"
#include "codecs/h264/encoder.h"
#include "codecs/jpeg/jpeg_decoder.h"

namespace kestrix {
namespace {

constexpr std::initializer_list<BuiltInCodec> kDecoders = {
    {kKXCodecType_H264, "H.264 (SW)", 200, H264VideoDecoder_CreateInstance},
    {kKXCodecType_H264, "H.264 (DX)", 300, DXVideoDecoder_CreateInstance, kBuiltInForbidsSandbox | kBuiltInIsHardware,
     &kKXVideoDecoderSpecification_EnableHardwareAcceleratedVideoDecoder},
    {kKXCodecType_MPEG4, "MPEG-4", 0, MPEG4VideoDecoder_CreateInstance},
    {kKXCodecType_JPEG, "JPEG", -10, JPEGVideoDecoder_CreateInstance},
};

constexpr std::initializer_list<BuiltInCodec> kEncoders = {
    {.codecType = kKXCodecType_H264,
     .name = "Tarvisk H.264 (SW)",
     .rating = 200,
     .createInstance = H264VideoEncoder_CreateInstance,
     .codecName = "H.264",
     .encoderID = "com.tarvisk.kestrix.videoencoder.h264"},
};

}  // namespace

std::span<const BuiltInCodec> BuiltInDecoders() { return kDecoders; }

std::span<const BuiltInCodec> BuiltInEncoders() { return kEncoders; }

}  // namespace kestrix
