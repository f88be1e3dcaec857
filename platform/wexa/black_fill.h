// Painting black in any pixel format.

#pragma once

#include <kestrix/platform/wexa.h>

#include <cstdint>

namespace kestrix {

// Fills, in every plane, each block that the rectangle touches; the rectangle is clipped to the picture. Allocates
// nothing. False, with nothing written, when the buffer's format has no usable black.
bool BlackFill_FillRectangle(WXPixelBufferRef buffer, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace kestrix
