// MPEG-4 samples. Input: width, height and tool bytes, then the "esds" atom and the samples behind two-byte lengths.
// An even tool byte decodes through a session. An odd one drives the core, with tools that no header can switch on.

#include <cstdlib>

#include "codecs/mpeg4/core.h"
#include "codecs/mpeg4/es_descriptor.h"
#include "fuzz/chunks.h"
#include "tests/support/sessions.h"

using namespace kestrix;
using namespace kestrix::mpeg4;
using namespace kestrix::test;

namespace {

void DecodeInSession(ZDVideoDimensions size, std::span<const uint8_t> rest) {
  DecodeSession decoder(MakeFormat(kKXCodecType_MPEG4, size, AtomExtensions("esds"_bq, fuzz::TakeChunk(rest))));
  while (decoder.session && !rest.empty()) {
    const KXStatus status = decoder.Decode(fuzz::TakeChunk(rest));
    const std::vector<DecodedOutput> outputs = decoder.TakeOutputs();
    if (outputs.size() != 1 || outputs[0].status != status || (status != KXSuccess) != !outputs[0].image) std::abort();
  }
}

void DecodeWithTools(ZDVideoDimensions size, uint8_t tools, std::span<const uint8_t> rest) {
  const auto record = MPEG4VideoDecoder_ReadESDescriptor(fuzz::TakeChunk(rest));
  if (!record || !IsCodableSize(size.width, size.height)) return;
  MPEG4DecoderContext context(size.width, size.height, {});
  if (MPEG4Core_ParseConfiguration(context, record->decoderSpecificInfo) != Status::kOk) return;

  VideoObjectLayer& layer = context.vopHeader.layer;
  layer.quarter_sample = tools & 2;
  layer.quant_type = tools & 4;
  layer.sprite_enable = Sprite::kGlobalMotion;
  layer.sprite_warping_accuracy = tools >> 3 & 3;
  layer.no_of_sprite_warping_points = (tools >> 5) % 5;
  context.intraQuantMatrix.fill(tools);
  context.interQuantMatrix.fill(tools);
  while (!rest.empty()) static_cast<void>(MPEG4Core_DecodeFrame(context, fuzz::TakeChunk(rest)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kSizeMask = 127;
  if (size < 3) return 0;
  const ZDVideoDimensions dimensions{data[0] & kSizeMask, data[1] & kSizeMask};
  const std::span<const uint8_t> rest(data + 3, size - 3);
  if (data[2] & 1) {
    DecodeWithTools(dimensions, data[2], rest);
  } else {
    DecodeInSession(dimensions, rest);
  }
  return 0;
}
