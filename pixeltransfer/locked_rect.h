#pragma once

#include <algorithm>

#include "pixeltransfer/geometry.h"
#include "pixeltransfer/kernels/conversion.h"
#include "platform/cxx/media.h"
#include "platform/wexa/pixel_format.h"

namespace kestrix {

// Keeps a pixel buffer locked and gives its planes from the block that holds a rectangle's first pixel on.
class LockedRect {
 public:
  static LockedRect ForReading(WXPixelBufferRef buffer, PixelRect rect) {
    return {buffer, rect, kWXPixelBufferLock_ReadOnly};
  }
  static LockedRect ForWriting(WXPixelBufferRef buffer, PixelRect rect) { return {buffer, rect, 0}; }

  const Planes& planes() const { return planes_; }

 private:
  // No buffer exists without a layout.
  LockedRect(WXPixelBufferRef buffer, PixelRect rect, uint32_t flags) : lock_(buffer, flags) {
    const PixelFormatLayout& layout = *FindPixelFormatLayout(WXPixelBufferGetPixelFormatType(buffer));
    for (int i = 0; i < std::min(layout.planeCount, kMaxTransferPlanes); ++i) {
      const PixelPlane plane = lock_.Plane(i);
      planes_[i] = {plane.data + layout.planes[i].OffsetOf(rect.x, rect.y, plane.bytesPerRow), plane.bytesPerRow};
    }
  }

  LockedPixels lock_;
  Planes planes_;
};

}  // namespace kestrix
