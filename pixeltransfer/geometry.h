// Which rectangle of the source goes into which rectangle of the destination, and how the result is described.

#pragma once

#include <kestrix/pixel_transfer_session.h>

#include <climits>
#include <optional>

#include "platform/cxx/ref.h"

namespace kestrix {

using TransferGeometry = KXTransferGeometry;

struct PixelRect {
  int32_t x = 0, y = 0, width = 0, height = 0;

  bool operator==(const PixelRect&) const = default;
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};

inline constexpr PixelRect kNoCrop{0, 0, INT32_MAX, INT32_MAX};

// The smallest rectangle of whole pixels around `rect`; none when it is not finite or leaves the range of int32_t.
std::optional<PixelRect> WholePixels(LNRect rect);

struct BufferShape {
  uint32_t format = 0;
  int32_t width = 0, height = 0;

  static BufferShape Of(WXPixelBufferRef buffer);
  bool operator==(const BufferShape&) const = default;
  PixelRect Bounds() const { return {0, 0, width, height}; }
};

// The properties that decide the rectangles. The objects are kept as the client gave them, of whatever class.
struct GeometrySettings {
  Ref<BQTypeRef> scalingMode;
  Ref<BQTypeRef> destinationCleanAperture;
  Ref<BQTypeRef> destinationPixelAspectRatio;
  PixelRect sourceCrop = kNoCrop;
};

// A source buffer and the attachments that bear on the rectangles.
struct SourceShape : BufferShape {
  Ref<BQTypeRef> cleanAperture;
  Ref<BQTypeRef> pixelAspectRatio;
};

struct TransferRectangles {
  TransferGeometry source{}, destination{};
  Ref<BQTypeRef> outputCleanAperture, outputPixelAspectRatio;  // for the destination, or null
};

// Both rectangles lie inside their buffers and start on a chroma sample. None when one of them would be empty.
// Throws std::bad_alloc.
std::optional<TransferRectangles> PixelTransferSession_ComputeRectangles(const SourceShape& source,
                                                                         const BufferShape& destination,
                                                                         const GeometrySettings& settings);

inline PixelRect RectOf(const TransferGeometry& geometry) {
  return {geometry.x, geometry.y, geometry.width, geometry.height};
}

// Paints the whole buffer black except for the rectangle.
void PixelTransferSession_FillBlackOutsideRect(WXPixelBufferRef buffer, PixelRect rect);

}  // namespace kestrix
