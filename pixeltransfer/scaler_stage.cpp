/*
 * Resizes a rectangle between two buffers of one pixel format by treating the format as a short
 * list of components. The constructor looks the format up in a table and builds one scaler per
 * component; Run then locks both buffers and points each scaler at the first byte of its
 * component. Run gets no format, so its buffers must have the one the constructor was given.
 */
#include "pixeltransfer/scaler_stage.h"

#include <span>

#include "pixeltransfer/locked_rect.h"

namespace kestrix {
namespace {

struct Component {
  int plane, firstByte, step;
  int shiftX = 0, shiftY = 0;
  int channels = 1;

  StagePlane In(PixelRect rect) const {
    // Rounds up, so an odd size keeps its last chroma sample: with shiftX 1, a width of 5 gives (5
    // + 1) >> 1 = 3. Adding the shift rounds up only for shifts of 0 and 1, the ones used in the
    // tables.
    return {(rect.width + shiftX) >> shiftX, (rect.height + shiftY) >> shiftY, step, channels};
  }
};

std::span<const Component> ComponentsOf(uint32_t format) {
  static constexpr Component k32[] = {{.plane = 0, .firstByte = 0, .step = 4, .channels = 4}};
  // Four bytes hold two pixels: luma at bytes 1 and 3, one sample of each chroma at 0 and 2.
  static constexpr Component k2vuy[] = {{0, 1, 2}, {0, 0, 4, 1}, {0, 2, 4, 1}};
  static constexpr Component kYuvs[] = {{0, 0, 2}, {0, 1, 4, 1}, {0, 3, 4, 1}};
  static constexpr Component kY420[] = {{0, 0, 1}, {1, 0, 1, 1, 1}, {2, 0, 1, 1, 1}};
  static constexpr Component k420[] = {{0, 0, 1}, {1, 0, 2, 1, 1}, {1, 1, 2, 1, 1}};
  switch (format) {
    case kWXPixelFormat_2vuy:
      return k2vuy;
    case kWXPixelFormat_yuvs:
    case kWXPixelFormat_yuvf:
      return kYuvs;
    case kWXPixelFormat_y420:
      return kY420;
    case kWXPixelFormat_420v:
    case kWXPixelFormat_420f:
      return k420;
    default:
      // A format without a case is taken as four interleaved channels in one plane, so any other
      // layout needs its own case.
      return k32;
  }
}

}  // namespace

ScalerStage::ScalerStage(uint32_t format, PixelRect from, PixelRect to) : from_(from), to_(to) {
  for (const Component& component : ComponentsOf(format))
    components_.push_back({component.plane, component.firstByte, PlaneScaler(component.In(from), component.In(to))});
}

void ScalerStage::Run(WXPixelBufferRef source, WXPixelBufferRef destination) {
  const LockedRect in = LockedRect::ForReading(source, from_), out = LockedRect::ForWriting(destination, to_);
  for (ComponentScaler& component : components_) {
    const auto rowsOf = [&component](const LockedRect& rect) {
      const PlaneRows plane = rect.planes()[component.plane];
      return PlaneRows{plane.base + component.firstByte, plane.rowBytes};
    };
    component.scaler.Scale(rowsOf(in), rowsOf(out));
  }
}

}  // namespace kestrix
