/*
 * Carries decoded lines into the caller's buffer two at a time, starting at the left and top edges
 * of the crop window. The constructor picks the row kernels by layout and sample treatment;
 * TakeLines walks the line pairs, and WriteRowPair splits each into whole 16-column steps and a
 * short tail. The sum that a pair returns stays in lastSum_ and shifts the noise position of the
 * next, so bands have to arrive from top to bottom.
 */
#include "orcane/decoder/output/picture_writer.h"

#include <algorithm>
#include <cstring>

#include "orcane/decoder/output/noise_source.h"

namespace orcane {

constinit const OrcDitherTable kOrcRoundingNoise = [] {
  OrcDitherTable table{};
  NoiseSource source(0x6d2b79f5);
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(128 + source.Bell(41));
  return table;
}();

constinit const std::array<uint16_t, 32> kOrcRowPairWords = [] {
  std::array<uint16_t, 32> words = {0x53C, 0x631, 0x50F, 0x095, 0xEFD};
  NoiseSource source(0x2545f491);
  for (uint16_t& word : words) {
    // The five words given above stay as they are; the other 27 are drawn, each below 4096.
    if (word == 0) word = static_cast<uint16_t>(source.Uniform(kDitherPositionMask + 1));
  }
  return words;
}();

namespace {

// 0, 1 and 2 stand for 0, +1 and -1.
constexpr OrcDitherTable kDitherCodes = [] {
  OrcDitherTable table{};
  NoiseSource source(0x1b873593);
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(source.Uniform(3));
  return table;
}();

OrcSampleTreatment TreatmentFor(const OrcOutputTarget& target, bool dither) {
  // Dither wins over range conversion. A luma table also turns the conversion off for chroma,
  // which is then copied unchanged.
  if (dither) return kDitherSamples;
  return target.rangeConvert && target.layout == kPackedLayout && !target.lumaTable ? kConvertRange : kCopySamples;
}

}  // namespace

OrcOutputTarget OrcOutputTarget::View(OrcStructure structure) const {
  if (structure == kFrame) return *this;
  OrcOutputTarget field = *this;
  field.plane0 = plane0.Field(ParityOf(structure));
  if (layout == kBiplanarLayout) field.plane1 = plane1.Field(ParityOf(structure));
  // A field has every second row of the frame, so 6 cropped frame rows are 3 field rows.
  field.top = top / 2;
  return field;
}

OrcPicWriter::OrcPicWriter(const OrcOutputTarget& target, int width, bool dither, OrcSimd simd)
    : target_(target),
      width_(target.Columns(width)),
      writeRowPair_(RowWritersFor(simd)[target.layout][TreatmentFor(target, dither)]),
      writeTail_(kRowWriters[target.layout][TreatmentFor(target, dither)]),
      noise_(dither ? kDitherCodes.data() : kOrcRoundingNoise.data()) {}

// The kernels take whole steps of 16 columns; a window that starts inside a macroblock leaves a shorter last one.
uint32_t OrcPicWriter::WriteRowPair(OrcRowPair rows) const {
  const int tail = rows.width % 16, head = rows.width - tail;
  rows.width = head;
  uint32_t sum = head > 0 ? writeRowPair_(rows) : 0;
  if (tail > 0) {
    const int pixelSize = target_.layout == kPackedLayout ? 2 : 1;
    for (const uint8_t*& source : rows.source) source += head;
    // The packed layout passes null for the chroma row, and it must stay null.
    for (uint8_t*& destination : rows.destination) destination = destination ? destination + pixelSize * head : nullptr;
    rows.width = tail;
    // The tail takes up the noise where the head stopped. With 1912 columns the head is 1904, so a
    // position of 0 moves by 119 * 48 = 5712 and wraps to 1616.
    rows.position = (rows.position + head / 16 * kDitherStep) & kDitherPositionMask;
    sum = (sum + writeTail_(rows)) & kDitherPositionMask;
  }
  return sum;
}

// Lines come in pairs of the picture, each with its chroma row. Where the window begins at an odd line (a monochrome
// picture), the pair across its top edge writes its upper line into the first row and then its lower line over it.
void OrcPicWriter::TakeLines(Block<const uint8_t> luma, Block<const uint8_t> chroma, int firstLine, int endLine) {
  const int top = target_.top;
  // Cb and Cr bytes alternate, so an odd left has to step back to the Cb of its pair: 5 becomes 4.
  const int chromaLeft = target_.left & ~1;
  for (int line = std::max(firstLine, top & ~1); line < endLine; line += 2) {
    const int row = line - firstLine;
    const int lower = line + 1 - top, upper = std::max(line - top, 0);
    uint8_t* chromaRow = target_.layout == kBiplanarLayout ? target_.plane1.Row(lower / 2) : nullptr;
    lastSum_ = WriteRowPair({
        .source = {luma.Row(row) + target_.left, luma.Row(row + 1) + target_.left, chroma.Row(row / 2) + chromaLeft},
        .destination = {target_.plane0.Row(upper), target_.plane0.Row(lower), chromaRow},
        .width = width_,
        .lumaTable = target_.lumaTable,
        .noise = noise_,
        .position = (lastSum_ + kOrcRowPairWords[line / 2 % kOrcRowPairWords.size()]) & kDitherPositionMask,
    });
  }
}

void OrcPicCopyAuxPlaneOut(const OrcPlaneView& view, const OrcOutputTarget& alpha) {
  const Block<const uint8_t> window = Block<const uint8_t>(view.luma).At(alpha.left, alpha.top);
  const auto columns = static_cast<size_t>(alpha.Columns(view.width));
  for (int y = 0; y < alpha.Rows(view.height); ++y) std::memcpy(alpha.plane0.Row(y), window.Row(y), columns);
}

}  // namespace orcane
