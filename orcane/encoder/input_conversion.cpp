/*
 * Turns one source picture into a luma plane and an interleaved chroma plane, and can write such
 * planes out again as three contiguous ones. OrcApiInputToPlanes checks the size, then converts by
 * pixel format or, for an auxiliary picture, copies plane 0 alone. Grey chroma is written after
 * the conversion, which would overwrite it. The padding comes last, because it covers what the
 * conversion spills past the visible edge and repeats the final chroma row.
 */
#include "orcane/encoder/input_conversion.h"

#include <cstring>

#include "orcane/encoder/input_kernels.h"

namespace orcane {
namespace {

// Rounded up, so a width of 5 gives 3 pairs, or 6 bytes in each chroma row.
int ChromaPairs(const OrcPicturePlanes& planes) { return (planes.width + 1) / 2; }
int ChromaRows(const OrcPicturePlanes& planes) { return (planes.height + 1) / 2; }

void CopyRows(Block<uint8_t> destination, Block<const uint8_t> source, int width, int rows) {
  for (int y = 0; y < rows; ++y) std::memcpy(destination.Row(y), source.Row(y), width);
}

void FillGrey(Block<uint8_t> block, int width, int rows) {
  for (int y = 0; y < rows; ++y) std::memset(block.Row(y), kGrey, width);
}

template <class Sample>
struct ContiguousPlanes {
  // Each plane starts where the one before it ends. A 5x3 picture has 15 luma bytes, Cb at offset
  // 15 and Cr at 21, and ends at 27, the sum that OrcPicPlanarSize returns.
  ContiguousPlanes(Sample* start, const OrcPicturePlanes& size)
      : luma{start, size.width},
        cb{luma.Row(size.height), ChromaPairs(size)},
        cr{cb.Row(ChromaRows(size)), ChromaPairs(size)} {}

  Block<Sample> luma, cb, cr;
};

// The biplanar formats: the luma rows, then the rows of interleaved chroma.
void OrcApiCopyRows(const OrcInputPicture& input, const OrcPicturePlanes& planes) {
  CopyRows(planes.luma, input.luma, planes.width, planes.height);
  CopyRows(planes.chroma, input.chroma, 2 * ChromaPairs(planes), ChromaRows(planes));
}

OrcStatus ConvertVisibleArea(const OrcInputPicture& input, const OrcPicturePlanes& planes, OrcSimd simd) {
  switch (input.pixelFormat) {
    case OrcPixelFormat::k2vuy:
      if (input.contiguousPlanes) {
        OrcPicInput_A(planes, input.luma.data, simd);
      } else {
        OrcPicInput_B(planes, input.luma, simd);
      }
      return OrcOk;
    case OrcPixelFormat::k420f:
      // Full-range samples are otherwise copied unchanged, with no scaling to video range.
      if (input.contiguousPlanes) return OrcErrBadData;
      [[fallthrough]];
    case OrcPixelFormat::k420v:
      // Only the biplanar formats need this plane, so it is checked here and not together with the
      // luma.
      if (!input.chroma.data) return OrcErrBadData;
      OrcApiCopyRows(input, planes);
      return OrcOk;
  }
  return OrcErrBadData;
}

}  // namespace

OrcStatus OrcApiInputToPlanes(const OrcInputPicture& input, bool auxiliary, const OrcPicturePlanes& planes,
                              OrcSimd simd) {
  if (input.width != planes.width || input.height != planes.height || !input.luma.data) return OrcErrBadData;
  if (auxiliary) {
    CopyRows(planes.luma, input.luma, planes.width, planes.height);
  } else {
    ORC_TRY(ConvertVisibleArea(input, planes, simd));
  }
  // Spans the aligned width but only the visible chroma rows; the padding step fills the rows
  // below.
  if (auxiliary || input.greyChroma) FillGrey(planes.chroma, planes.alignedWidth, ChromaRows(planes));
  OrcPicFillPadGrey(planes);
  return OrcOk;
}

void OrcPicInput_B(const OrcPicturePlanes& planes, Block<const uint8_t> packed, OrcSimd simd) {
  const OrcInputKernels& kernels = OrcInputKernelsFor(simd);
  for (int y = 0; y < planes.height; y += 2) {
    // An odd last row is paired with itself; its twin lands in the padding.
    const Block<const uint8_t> rows{packed.Row(y), y + 1 < planes.height ? packed.stride : 0};
    // With an odd width the kernel writes one luma sample past it, which the grey padding replaces
    // later.
    kernels.unpackRowPair(planes.luma.At(0, y), planes.chroma.Row(y / 2), rows, ChromaPairs(planes));
  }
}

void OrcPicInput_A(const OrcPicturePlanes& planes, const uint8_t* contiguous, OrcSimd simd) {
  const ContiguousPlanes source(contiguous, planes);
  OrcPicInputPlanar3(planes, source.luma, source.cb, source.cr, simd);
}

void OrcPicInputPlanar3(const OrcPicturePlanes& planes, Block<const uint8_t> luma, Block<const uint8_t> cb,
                        Block<const uint8_t> cr, OrcSimd simd) {
  const OrcInputKernels& kernels = OrcInputKernelsFor(simd);
  CopyRows(planes.luma, luma, planes.width, planes.height);
  for (int y = 0; y < ChromaRows(planes); ++y) {
    kernels.interleaveChroma(planes.chroma.Row(y), cb.Row(y), cr.Row(y), ChromaPairs(planes));
  }
}

void OrcPicFillPadGrey(const OrcPicturePlanes& planes) {
  const int width = planes.alignedWidth;
  const int chromaWidth = 2 * ChromaPairs(planes);
  const int chromaRows = ChromaRows(planes);
  // Luma and chroma can differ here: width 15 in 16 leaves one luma column but no chroma column,
  // as 8 pairs already fill the row.
  if (width > planes.width) {
    FillGrey(planes.luma.At(planes.width, 0), width - planes.width, planes.height);
    FillGrey(planes.chroma.At(chromaWidth, 0), width - chromaWidth, chromaRows);
  }
  FillGrey(planes.luma.At(0, planes.height), width, planes.alignedHeight - planes.height);
  if (const int paddingRows = planes.alignedHeight / 2 - chromaRows; paddingRows > 0) {
    // Copies the full aligned width, so the right padding must be filled first. With 540 chroma
    // rows and a coded height of 1088, 4 rows remain: one repeated, three grey.
    CopyRows(planes.chroma.At(0, chromaRows), planes.chroma.At(0, chromaRows - 1), width, 1);
    FillGrey(planes.chroma.At(0, chromaRows + 1), width, paddingRows - 1);
  }
}

size_t OrcPicPlanarSize(const OrcPicturePlanes& planes) {
  return static_cast<size_t>(planes.width * planes.height + 2 * ChromaPairs(planes) * ChromaRows(planes));
}

// The destination must hold OrcPicPlanarSize bytes; padding is left out.
void OrcPicCopyRowsOut(const OrcPicturePlanes& planes, uint8_t* destination) {
  const ContiguousPlanes out(destination, planes);
  CopyRows(out.luma, planes.luma, planes.width, planes.height);
  for (int y = 0; y < ChromaRows(planes); ++y) {
    for (int x = 0; x < ChromaPairs(planes); ++x) {
      out.cb(x, y) = planes.chroma(2 * x, y);
      out.cr(x, y) = planes.chroma(2 * x + 1, y);
    }
  }
}

}  // namespace orcane
