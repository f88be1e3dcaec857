#include "orcane/decoder/output/picture_writer.h"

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
  if (dither) return kDitherSamples;
  return target.rangeConvert && target.layout == kPackedLayout && !target.lumaTable ? kConvertRange : kCopySamples;
}

}  // namespace

OrcOutputTarget OrcOutputTarget::View(OrcStructure structure) const {
  if (structure == kFrame) return *this;
  OrcOutputTarget field = *this;
  field.plane0 = plane0.Field(ParityOf(structure));
  if (layout == kBiplanarLayout) field.plane1 = plane1.Field(ParityOf(structure));
  return field;
}

OrcPicWriter::OrcPicWriter(const OrcOutputTarget& target, int width, bool dither, OrcSimd simd)
    : target_(target),
      width_(width),
      writeRowPair_(RowWritersFor(simd)[target.layout][TreatmentFor(target, dither)]),
      noise_(dither ? kDitherCodes.data() : kOrcRoundingNoise.data()) {}

void OrcPicWriter::TakeLines(Block<const uint8_t> luma, Block<const uint8_t> chroma, int firstLine, int endLine) {
  for (int line = firstLine; line < endLine; line += 2) {
    const int row = line - firstLine;
    uint8_t* chromaRow = target_.layout == kBiplanarLayout ? target_.plane1.Row(line / 2) : nullptr;
    lastSum_ = writeRowPair_({
        .source = {luma.Row(row), luma.Row(row + 1), chroma.Row(row / 2)},
        .destination = {target_.plane0.Row(line), target_.plane0.Row(line + 1), chromaRow},
        .width = width_,
        .lumaTable = target_.lumaTable,
        .noise = noise_,
        .position = (lastSum_ + kOrcRowPairWords[line / 2 % kOrcRowPairWords.size()]) & kDitherPositionMask,
    });
  }
}

void OrcPicCopyAuxPlaneOut(const OrcPlaneView& view, Block<uint8_t> alpha) {
  for (int y = 0; y < view.height; ++y) std::memcpy(alpha.Row(y), view.luma.Row(y), view.width);
}

}  // namespace orcane
