// Writing decoded samples into the caller's buffer.

#pragma once

#include <cstdint>

#include "orcane/common/planes.h"
#include "orcane/decoder/output/row_writers.h"

namespace orcane {

// A buffer with room for the whole coded area of the frame or field that is written to it.
struct OrcOutputTarget {
  OrcOutputLayout layout = kBiplanarLayout;
  Block<uint8_t> plane0;
  Block<uint8_t> plane1;               // only in the biplanar layout
  bool rangeConvert = false;           // the samples are full range, which the packed layout cannot say
  const uint8_t* lumaTable = nullptr;  // 256 entries that replace the range conversion, or null

  OrcOutputTarget Field(int parity) const;
};

// Writes a frame or a field, whole or in bands from top to bottom. The bands give the same bytes as the whole.
class OrcPicWriter {
 public:
  // With `dither` the samples get plus or minus 1 at random, and their range is not converted.
  OrcPicWriter(const OrcOutputTarget& target, bool dither);

  // `band` holds the even number of rows that follow those already written.
  void Write(const OrcPlaneView& band);

 private:
  OrcOutputTarget target_;
  OrcRowWriter writeRowPair_;
  const uint8_t* noise_;
  int nextPair_ = 0;
  uint32_t lastSum_ = 0;
};

inline void OrcPicOutput(const OrcPlaneView& view, const OrcOutputTarget& target, bool dither) {
  OrcPicWriter(target, dither).Write(view);
}

// The luma of an auxiliary picture is its alpha plane.
void OrcPicCopyAuxPlaneOut(const OrcPlaneView& view, Block<uint8_t> alpha);

}  // namespace orcane
