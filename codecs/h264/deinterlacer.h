// Two filters that take the comb out of an interlaced picture, in place. Both answer KXErrorParameter for a null
// buffer or a format that they do not list.

#pragma once

#include <kestrix/kestrix.h>

namespace kestrix::h264 {

// Smooths every column with the weights 1, 2, 1. For 420v, 420f, 2vuy, yuvs and v408, whose alpha stays as it is.
KXStatus Deinterlacer_VerticalFilter(WXPixelBufferRef buffer);

// Keeps the rows whose number has the low bit of `parity`, and makes each other row the mean of its neighbours.
// For 420v, 420f, 2vuy and yuvs.
KXStatus Deinterlacer_InterpolateField(WXPixelBufferRef buffer, int parity);

}  // namespace kestrix::h264
