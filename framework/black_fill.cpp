/*
 * Paints a whole pixel buffer black by passing its full rectangle to BlackFill_FillRectangle; an
 * invalid buffer is refused first, and a failed fill is reported as unsupported.
 */
#include "platform/wexa/black_fill.h"

#include <kestrix/pixel_buffers.h>

#include "platform/cxx/values.h"

KXStatus KXFillPixelBufferWithBlack(WXPixelBufferRef pixelBuffer) {
  if (!kestrix::IsValid(pixelBuffer)) return RukSignalErrorAt(KXErrorParameter);
  const bool filled = kestrix::BlackFill_FillRectangle(pixelBuffer, 0, 0, WXPixelBufferGetWidth(pixelBuffer),
                                                       WXPixelBufferGetHeight(pixelBuffer));
  return filled ? KXSuccess : KXErrorPixelTransferNotSupported;
}
