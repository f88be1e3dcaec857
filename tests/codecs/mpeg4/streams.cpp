/*
 * Writes MPEG-4 headers and macroblocks as text of '0' and '1' and runs the core on them. The
 * writers return strings to be joined, ToBytes packs the joined text, and the Decoder constructor
 * parses a layer header first, so that frames can follow. Spaces only part the fields for the
 * reader, so code that counts bits has to drop them.
 */
#include "tests/codecs/mpeg4/streams.h"

#include <gtest/gtest.h>

#include <bit>

#include "codecs/mpeg4/texture_codes.h"

namespace kestrix::mpeg4::test {

Bits U(int count, uint32_t value) { return std::bitset<32>(value).to_string().substr(32 - count); }

Bits Repeat(int count, const Bits& bits) { return count == 0 ? "" : bits + Repeat(count - 1, bits); }

// Appends a zero and then ones up to the byte boundary, so 13 bits gain 011 and 8 bits gain a
// whole byte, 01111111. Spaces go first because they would spoil the count.
Bits Stuffed(Bits bits) {
  std::erase(bits, ' ');
  return bits + "0" + Bits(7 - bits.size() % 8, '1');
}

Bytes ToBytes(const Bits& bits) {
  Bytes bytes;
  int count = 0;
  for (const char bit : bits) {
    if (bit == ' ') continue;
    if (count % 8 == 0) bytes.push_back(0);
    bytes.back() |= (bit == '1') << (7 - count++ % 8);
  }
  return bytes;
}

Bits Header(int code, const Bits& fields) {
  const Bits startCode = U(32, 0x100 | code);
  return fields.empty() ? startCode : Stuffed(startCode + fields);
}

Bits LayerHeader(const Layer& layer) {
  const Bits size = layer.shape == "00" ? "1" + U(13, layer.width) + "1" + U(13, layer.height) + "1" : "";
  return Header(
      0x20, "0" + layer.identity + "0001 0" + layer.shape + "1" + U(16, 25) + "1 0" + size + layer.tools + layer.rest);
}

Bits IntraVop(int quant, int dcThreshold) {
  return Header(kVopStartCode) + "00 0 1 00000 1 1" + U(3, dcThreshold) + U(5, quant);
}

Bits PredictedVop(int quant) { return Header(kVopStartCode) + "01 0 1 00000 1 1 0 000" + U(5, quant) + "001"; }

Bits PacketHeader(int mbNumber, int quant) { return U(17, 1) + U(3, mbNumber) + U(5, quant) + "0"; }

Bits LumaDc(int difference) {
  const int size = std::bit_width(static_cast<uint32_t>(std::abs(difference)));
  // A negative difference is written less one in size bits: -3 has size 2, and the low two bits of
  // -4 are 00. Zero has size 0 and no bits after its code.
  return kLumaDCSizeCodes[size].word + U(size, difference - (difference < 0)) + (size > 8 ? "1" : "");
}

Bits FlatDcs(int difference) { return LumaDc(difference) + Repeat(3, LumaDc(0)) + "11 11"; }

Bits FlatMacroblocks(int count, int difference) {
  const Bits header = "1 0 0011";
  // Later macroblocks code no difference and take the first one's grey by prediction.
  return header + FlatDcs(difference) + Repeat(count - 1, header + FlatDcs(0));
}

Decoder::Decoder(const Layer& layer, MPEG4CoreOptions options)
    : MPEG4DecoderContext(layer.width, layer.height, options) {
  EXPECT_EQ(MPEG4Core_ParseConfiguration(*this, ToBytes(LayerHeader(layer))), Status::kOk);
}

std::vector<int> Decoder::Greys() const {
  std::vector<int> greys;
  for (int y = 0; y < mbGeometry.mbHeight; ++y)
    for (int x = 0; x < mbGeometry.mbWidth; ++x) greys.push_back(Luma(x * kMbSize + 8, y * kMbSize + 8));
  return greys;
}

Bytes Decoder::Picture() const {
  Bytes picture;
  for (const PlaneIndex index : {kY, kCb, kCr}) {
    const int shift = index != kY;
    for (int y = 0; y < mbGeometry.height >> shift; ++y)
      std::copy_n(outputFrame->planes[index].Sample(0, y), mbGeometry.width >> shift, std::back_inserter(picture));
  }
  return picture;
}

}  // namespace kestrix::mpeg4::test
