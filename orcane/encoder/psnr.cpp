/*
 * Measures the PSNR of a coded picture against its source, plane by plane, and adds it to running
 * totals for all pictures and for P and B pictures. The totals hold sums, to be divided by the
 * number of pictures.
 */
#include "orcane/encoder/psnr.h"

#include <cmath>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

// The PSNR of one plane, over every `Step`th byte of each row.
template <int Step>
double OrcPicPsnrPlane(Block<const uint8_t> coded, Block<const uint8_t> source, int columns, int rows) {
  uint64_t squaredError = 0;
  for (int y = 0; y < rows; ++y) {
    // Even 65535 errors of 255 squared stay below 2^32.
    uint32_t rowError = 0;  // A row has fewer than 65536 samples.
    for (int x = 0; x < Step * columns; x += Step) {
      const int difference = coded(x, y) - source(x, y);
      rowError += difference * difference;
    }
    squaredError += rowError;
  }
  // Identical planes would otherwise divide by zero.
  if (squaredError == 0) return OrcPsnr::kLossless;
  return OrcRcRound1024(10 * std::log10(255.0 * 255.0 * columns * rows / static_cast<double>(squaredError)));
}

void Add(OrcPsnrStatistics::Totals& totals, uint32_t bits, const OrcPsnr& psnr) {
  ++totals.pictures;
  totals.bits += bits;
  totals.sum = {OrcRcRound1024(totals.sum.luma + psnr.luma), OrcRcRound1024(totals.sum.cb + psnr.cb),
                OrcRcRound1024(totals.sum.cr + psnr.cr)};
}

}  // namespace

// Luma weighs four times as much as each chroma plane: 40, 42 and 44 give 246 / 6 = 41.
double OrcPsnr::Picture() const { return OrcRcRound1024((cr + (4 * luma + cb)) / 6); }

OrcPsnr OrcPicPsnr(const OrcPlaneView& coded, const OrcPlaneView& source) {
  const auto chroma = [&](int component) {
    // Cb and Cr alternate in one plane, hence the step of two and the start at the component's own
    // byte.
    return OrcPicPsnrPlane<2>(coded.chroma.At(component, 0), source.chroma.At(component, 0), coded.width / 2,
                              coded.height / 2);
  };
  return {OrcPicPsnrPlane<1>(coded.luma, source.luma, coded.width, coded.height), chroma(0), chroma(1)};
}

void OrcPicPsnrStats(OrcPsnrStatistics& statistics, OrcSliceType type, uint32_t bits, const OrcPsnr& psnr) {
  Add(statistics.all, bits, psnr);
  if (type == kSliceP) Add(statistics.pPictures, bits, psnr);
  if (type == kSliceB) Add(statistics.bPictures, bits, psnr);
}

}  // namespace orcane
