// Writing decoded samples into the caller's buffer.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/deblock.h"
#include "orcane/common/planes.h"
#include "orcane/decoder/output/row_writers.h"

namespace orcane {

// The rounding dither of the range conversion, 5..251 around 128, and the words that keep the row pairs of a flat
// picture from sharing their noise: row pair i starts at word i % 32 plus the sum that the pair before returned.
extern const OrcDitherTable kOrcRoundingNoise;
extern const std::array<uint16_t, 32> kOrcRowPairWords;

// A buffer with room for the whole coded area of the frame or field that is written to it. Its first sample shows
// the sample (left, top) of the picture, the corner of the crop window (H.264 7.4.2.1.1), and what lies right of and
// below that corner in the coded picture follows it; the rest of the buffer is left as it was.
struct OrcOutputTarget {
  OrcOutputLayout layout = kBiplanarLayout;
  Block<uint8_t> plane0;
  Block<uint8_t> plane1;               // only in the biplanar layout
  bool rangeConvert = false;           // the samples are full range, which the packed layout cannot say
  const uint8_t* lumaTable = nullptr;  // 256 entries that replace the range conversion, or null
  int left = 0;                        // in luma samples; odd only in a monochrome picture
  int top = 0;                         // in rows of the frame or field written; a frame's is even where it has fields

  OrcOutputTarget View(OrcStructure structure) const;

  // The size of the part of a picture of `width` x `height` that it shows.
  int Columns(int width) const { return width - left; }
  int Rows(int height) const { return height - top; }
};

// Writes a frame or a field, whole or in bands from top to bottom. The bands give the same bytes as the whole.
class OrcPicWriter final : public OrcLineSink {
 public:
  // With `dither` the samples get plus or minus 1 at random, and their range is not converted.
  OrcPicWriter(const OrcOutputTarget& target, int width, bool dither, OrcSimd simd);

  void TakeLines(Block<const uint8_t> luma, Block<const uint8_t> chroma, int firstLine, int endLine) override;

 private:
  uint32_t WriteRowPair(OrcRowPair rows) const;

  OrcOutputTarget target_;
  int width_;  // of what is written
  OrcRowWriter writeRowPair_;
  OrcRowWriter writeTail_;  // the portable form, for the last columns short of 16
  const uint8_t* noise_;
  uint32_t lastSum_ = 0;
};

inline void OrcPicOutput(const OrcPlaneView& view, const OrcOutputTarget& target, bool dither, OrcSimd simd) {
  OrcPicWriter(target, view.width, dither, simd).TakeLines(view.luma, view.chroma, 0, view.height);
}

// The luma of an auxiliary picture is its alpha plane, written to the target's first plane.
void OrcPicCopyAuxPlaneOut(const OrcPlaneView& view, const OrcOutputTarget& alpha);

}  // namespace orcane
