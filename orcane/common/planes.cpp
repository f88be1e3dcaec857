/*
 * Lays out one buffer for a luma plane and an interleaved chroma plane with their borders, and
 * fills, copies and pads them. Creation sets the sizes and the two plane origins from which the
 * views are built. Padding works through such a view of a frame or field: the side borders of its
 * rows are written first, then whole rows, sides included, are repeated above and below, which is
 * how the corners get their samples.
 */
#include "orcane/common/planes.h"

#include <cstdlib>
#include <cstring>

#include "orcane/common/arithmetic.h"

namespace orcane {
namespace {

// `Sample` is what is repeated: a luma byte or a CbCr pair.
template <class Sample>
void PadSides(Block<uint8_t> plane, int width, int rows) {
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = plane.Row(y);
    const auto first = LoadUnaligned<Sample>(row);
    // For chroma the last Cb and Cr are read as a pair, so the border keeps Cb on even bytes.
    const auto last = LoadUnaligned<Sample>(row + width - sizeof(Sample));
    for (int x = 0; x < kBorderBytes; x += sizeof(Sample)) StoreUnaligned(row - kBorderBytes + x, first);
    for (int x = 0; x < kBorderBytes; x += sizeof(Sample)) StoreUnaligned(row + width + x, last);
  }
}

void PadRows(Block<uint8_t> plane, int width, int rows, int borderRows) {
  OrcPicRepeatRow(plane, width, -borderRows);
  OrcPicRepeatRow(plane.At(0, rows - 1), width, borderRows);
}

}  // namespace

OrcStatus OrcPicturePlanes::OrcPicPlanesCreate(int visibleWidth, int visibleHeight) {
  width = visibleWidth;
  height = visibleHeight;
  alignedWidth = AlignUp(width, kMbSize);
  alignedHeight = AlignUp(height, kMbSize);

  const ptrdiff_t stride = alignedWidth + 2 * kBorderBytes;
  // For 1920x1080 the coded area is 1920x1088: 1168 luma and 584 chroma rows of 1984 bytes, with
  // the chroma samples starting at row 1188.
  const int lumaRows = alignedHeight + 2 * kLumaBorderRows;
  const int chromaRows = alignedHeight / 2 + 2 * kChromaBorderRows;
  // A vector load that starts in the last bytes of the border stays inside the buffer.
  const uint64_t size = static_cast<uint64_t>(stride) * (lumaRows + chromaRows) + kOrcMemAlignment;
  if (size > PTRDIFF_MAX) return OrcErrNoMemory;
  ORC_TRY(buffer.Allocate(static_cast<size_t>(size)));

  const Block<uint8_t> whole{buffer.data(), stride};
  luma = whole.At(kBorderBytes, kLumaBorderRows);
  chroma = whole.At(kBorderBytes, lumaRows + kChromaBorderRows);
  return OrcOk;
}

void OrcPicFill(const OrcPlaneView& view, uint8_t value) {
  for (int y = 0; y < view.height; ++y) std::memset(view.luma.Row(y), value, view.width);
  for (int y = 0; y < view.height / 2; ++y) std::memset(view.chroma.Row(y), value, view.width);
}

void OrcPicCopy(const OrcPlaneView& destination, const OrcPlaneView& source) {
  // The source must be at least this large, as its own size is not looked at.
  const size_t bytes = destination.width;
  for (int y = 0; y < destination.height; ++y) std::memcpy(destination.luma.Row(y), source.luma.Row(y), bytes);
  for (int y = 0; y < destination.height / 2; ++y) std::memcpy(destination.chroma.Row(y), source.chroma.Row(y), bytes);
}

void OrcPicPadSides(const OrcPlaneView& view) {
  PadSides<uint8_t>(view.luma, view.width, view.height);
  PadSides<uint16_t>(view.chroma, view.width, view.height / 2);
}

void OrcPicRepeatRow(Block<uint8_t> row, int width, int copies) {
  // A negative count flips the stride, so the same loop walks upwards. The side borders are copied
  // too and must already be filled.
  const Block<uint8_t> wide = {row.data - kBorderBytes, copies < 0 ? -row.stride : row.stride};
  for (int y = 1; y <= std::abs(copies); ++y) std::memcpy(wide.Row(y), wide.data, width + 2 * kBorderBytes);
}

void OrcPicPadRows(const OrcPicturePlanes& planes, OrcStructure structure) {
  const OrcPlaneView view = planes.View(structure);
  const int fields = structure == kFrame ? 1 : 2;
  // A field's rows lie two frame rows apart, so 20 luma copies per field span the 40 border rows
  // of the frame.
  PadRows(view.luma, view.width, view.height, kLumaBorderRows / fields);
  PadRows(view.chroma, view.width, view.height / 2, kChromaBorderRows / fields);
}

void OrcPicPadBorders(const OrcPicturePlanes& planes, OrcStructure structure) {
  OrcPicPadSides(planes.View(structure));
  OrcPicPadRows(planes, structure);
}

}  // namespace orcane
