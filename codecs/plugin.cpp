/*
 * Supplies decoders with pool buffers and emits their frames, noting the emission so that
 * DecoderPlugin does not repeat it.
 */
#include "codecs/plugin.h"

namespace kestrix {

KXStatus DecodeCall::CreateImage() {
  return WXPixelBufferPoolCreatePixelBuffer(nullptr, KXDecoderSessionGetPixelBufferPool(session), image.Out());
}

void DecodeCall::Emit(KXStatus status) {
  emitted = true;
  KXDecoderSessionEmitDecodedFrame(session, token, status, infoFlags, image);
}

}  // namespace kestrix
