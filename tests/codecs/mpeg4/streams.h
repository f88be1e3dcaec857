// MPEG-4 streams written bit by bit, and a core to decode them with.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/mpeg4/core.h"

namespace kestrix::mpeg4::test {

using Bytes = std::vector<uint8_t>;

// Bits as text of '0' and '1'; spaces are ignored.
using Bits = std::string;

Bits U(int count, uint32_t value);
Bits Repeat(int count, const Bits& bits);
Bits Stuffed(Bits bits);
Bytes ToBytes(const Bits& bits);

// A start code, its fields and stuffing.
Bits Header(int code, const Bits& fields = "");

// The parts of a layer header that tests vary. The time increment has five bits.
struct Layer {
  int width = 48;
  int height = 32;
  Bits identity = "00000001 0";  // The object type, and whether a version follows.
  Bits shape = "00";
  Bits tools = "0 1 0 0 0";  // From interlaced up to complexity_estimation_disable.
  Bits rest = "1 0 0 0";     // From there on.
};

Bits LayerHeader(const Layer& layer = {});
inline const Bits kPartitioned = "1 0 10 0", kReversible = "1 0 11 0";

// Headers without stuffing; macroblocks follow. A P-VOP has vop_fcode_forward 1.
Bits IntraVop(int quant = 2, int dcThreshold = 0);
Bits PredictedVop(int quant = 2);
Bits PacketHeader(int mbNumber, int quant = 2);  // For five to eight macroblocks.
inline const Bits kUncodedVop = Header(kVopStartCode, "01 0 1 00000 1 0");

// A luma DC differential, and those of a macroblock whose first block differs from its prediction.
Bits LumaDc(int difference);
Bits FlatDcs(int difference);

// Intra macroblocks of one grey, for the start of an I-VOP's packet: 128 + difference at a quantiser up to 4.
Bits FlatMacroblocks(int count, int difference);

// A reader over its own bits.
struct Reader : MPEG4BitReader {
  explicit Reader(const Bits& bits) { static_cast<void>(MPEG4Core_AttachBitReader(ToBytes(bits), storage)); }

  Bytes storage;
};

struct Decoder : MPEG4DecoderContext {
  explicit Decoder(const Layer& layer = {}, MPEG4CoreOptions options = {});

  // Adds the final stuffing.
  Status Decode(const Bits& bits) { return MPEG4Core_DecodeFrame(*this, ToBytes(Stuffed(bits))); }

  int Luma(int x, int y) const { return *outputFrame->planes[kY].Sample(x, y); }

  // The luma sample in the middle of each macroblock.
  std::vector<int> Greys() const;

  // The visible samples of the output picture, plane after plane.
  Bytes Picture() const;
};

}  // namespace kestrix::mpeg4::test
