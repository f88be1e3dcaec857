// The samples of a picture: a luma plane and a plane of interleaved Cb and Cr, both surrounded by a border.

#pragma once

#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/common/structure.h"
#include "orcane/os/memory.h"

namespace orcane {

inline constexpr int kMbSize = 16;
inline constexpr uint8_t kGrey = 128;

// The border of a frame. Each of its fields has half the rows.
inline constexpr int kBorderBytes = 32;  // left and right, in both planes
inline constexpr int kLumaBorderRows = 40;
inline constexpr int kChromaBorderRows = 20;

// A borrowed frame or field. A chroma row has `width` bytes, even ones Cb, and there are height / 2 of them.
struct OrcPlaneView {
  Block<uint8_t> luma;
  Block<uint8_t> chroma;
  int width = 0;
  int height = 0;

  OrcPlaneView Field(int parity) const { return {luma.Field(parity), chroma.Field(parity), width, height / 2}; }
  OrcPlaneView View(OrcStructure structure) const { return structure == kFrame ? *this : Field(ParityOf(structure)); }

  // The `rows` luma rows from row `top` on, with their chroma. Both are even.
  OrcPlaneView Rows(int top, int rows) const { return {luma.At(0, top), chroma.At(0, top / 2), width, rows}; }

  OrcPlaneView Macroblock(int mbX, int mbY) const {
    return {luma.At(kMbSize * mbX, kMbSize * mbY), chroma.At(kMbSize * mbX, kMbSize / 2 * mbY), kMbSize, kMbSize};
  }
};

// Owns the samples. Rows are 16-byte aligned, and both planes have the same stride. Movable, so it can be swapped.
struct OrcPicturePlanes {
  // The samples are left uninitialised.
  [[nodiscard]] OrcStatus OrcPicPlanesCreate(int visibleWidth, int visibleHeight);

  // The whole coded area.
  OrcPlaneView Frame() const { return {luma, chroma, alignedWidth, alignedHeight}; }
  OrcPlaneView Field(int parity) const { return Frame().Field(parity); }
  OrcPlaneView View(OrcStructure structure) const { return Frame().View(structure); }

  int MbWidth() const { return alignedWidth / kMbSize; }
  int MbHeight() const { return alignedHeight / kMbSize; }
  int MbCount() const { return MbWidth() * MbHeight(); }

  int width = 0;  // as given to OrcPicPlanesCreate
  int height = 0;
  int alignedWidth = 0;  // whole macroblocks
  int alignedHeight = 0;
  Block<uint8_t> luma;
  Block<uint8_t> chroma;
  OrcBuffer<uint8_t> buffer;
};

void OrcPicFill(const OrcPlaneView& view, uint8_t value);
inline void OrcPicFillGrey(const OrcPlaneView& view) { OrcPicFill(view, kGrey); }

// Copies as much as `destination` holds.
void OrcPicCopy(const OrcPlaneView& destination, const OrcPlaneView& source);

// Repeats the outermost samples of the frame, or of one field, throughout its border. Padding a frame and padding its
// fields write the same rows above and below with different samples.
void OrcPicPadBorders(const OrcPicturePlanes& planes, OrcStructure structure = kFrame);

// The two halves of that: left and right of the rows of a view, then above and below.
void OrcPicPadSides(const OrcPlaneView& view);
void OrcPicPadRows(const OrcPicturePlanes& planes, OrcStructure structure);

// Copies a row with its side borders to the rows below it, or with a negative count to those above.
void OrcPicRepeatRow(Block<uint8_t> row, int width, int copies);

}  // namespace orcane
