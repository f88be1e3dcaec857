#pragma once

#include <vector>

#include "pixeltransfer/geometry.h"
#include "pixeltransfer/kernels/bilinear.h"

namespace kestrix {

// Scales a rectangle of one pixel format into another of the same format, one component after the other.
// Components are scaled where they lie, so packed formats are never unpacked.
class ScalerStage {
 public:
  // The format is one that a scalable conversion pair leads to. Throws std::bad_alloc.
  ScalerStage(uint32_t format, PixelRect from, PixelRect to);

  void Run(WXPixelBufferRef source, WXPixelBufferRef destination);

 private:
  struct ComponentScaler {
    int plane;
    int firstByte;
    PlaneScaler scaler;
  };

  PixelRect from_, to_;
  std::vector<ComponentScaler> components_;
};

}  // namespace kestrix
