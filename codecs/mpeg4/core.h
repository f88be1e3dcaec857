// The MPEG-4 part 2 decoding core (ISO/IEC 14496-2): I- and P-VOPs of a rectangular, progressive, 8-bit layer with
// H.263 quantisation and half-sample motion, one VOP per sample and without delay. It knows nothing of the framework.

#pragma once

#include <memory>

#include "codecs/mpeg4/context.h"

namespace kestrix::mpeg4 {

// A layer header has 13 bits for each dimension.
constexpr bool IsCodableSize(int32_t width, int32_t height) {
  constexpr int32_t kMaxDimension = (1 << 13) - 1;
  return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension;
}

// Takes a codable size. A context of that size in the slot is kept, with its pictures.
Status MPEG4Core_Create(std::unique_ptr<MPEG4DecoderContext>& slot, int width, int height, MPEG4CoreOptions options);

// Reads a DecoderSpecificInfo up to its first layer header, which must be acceptable.
Status MPEG4Core_ParseConfiguration(MPEG4DecoderContext& context, std::span<const uint8_t> bytes);

// Decodes a sample of a configured stream. Lost video packets are concealed, and the sample succeeds. Damage inside a
// packet, or an early end, fails it: the output stays, but the rest is concealed and later VOPs predict from the
// result.
Status MPEG4Core_DecodeFrame(MPEG4DecoderContext& context, std::span<const uint8_t> bytes);

// Writes the output picture as '2vuy', in whole macroblocks.
void MPEG4Core_CopyPictureOut(const MPEG4DecoderContext& context, Area destination);

}  // namespace kestrix::mpeg4
