// The copy loops that turn and flip one plane.

#pragma once

#include "pixeltransfer/kernels/conversion.h"

namespace kestrix {

// One plane to turn or flip. The size is the source's, in pixels of that plane.
struct PlaneMove {
  int width = 0;
  int height = 0;
  PlaneRows source;
  PlaneRows destination;

  bool InPlace() const { return source.base == destination.base; }
};

// The kernels for one kind of plane. Angles are clockwise.
struct RotationKernels {
  using Kernel = void (*)(PlaneMove move);

  Kernel rotate90;
  Kernel rotate270;
  Kernel rotate180;
  Kernel mirror;    // left to right
  Kernel flipRows;  // top to bottom
  // The quarter turns need two planes; the others also work in place.
};

// Planes of 1-, 2- and 4-byte units.
extern const RotationKernels kRotateU8, kRotateU16, kRotateU32;

// Packed 4:2:2. A quarter turn keeps the chroma of the rows that become even columns. Where a row of odd width has
// to be reversed, its last column has no partner to share chroma with: it is left out, and black fills the gap.
extern const RotationKernels kRotate2vuy, kRotateYuvs;

}  // namespace kestrix
