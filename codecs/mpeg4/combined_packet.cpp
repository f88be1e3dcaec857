/*
 * Decodes a video packet in which the header, motion and texture of each macroblock follow one
 * another. StartMacroblock reads up to the texture and makes the prediction, then
 * MPEG4Core_DecodeTexture takes over with the same parameters. The loop relies on that call to
 * advance packet.position, and stops below the last row or where AtEndOfPacket recognises the end.
 */
#include "codecs/mpeg4/macroblock_syntax.h"
#include "codecs/mpeg4/motion_compensation.h"
#include "codecs/mpeg4/texture.h"
#include "codecs/mpeg4/video_packet.h"

namespace kestrix::mpeg4 {
namespace {

// Whether stuffing comes next, and behind it a resync marker or a start code.
bool AtEndOfPacket(MPEG4BitReader reader, const MPEG4VopHeader& header) {
  constexpr int kStartCodeZeros = 23;
  // The reader is a copy, so looking ahead consumes nothing from the stream.
  const int length = reader.StuffingLength();
  // For a length of 3 the pattern is 011, which is (1 << 2) - 1.
  const bool stuffed = reader.MPEG4Core_GetBits(length) == (1u << (length - 1)) - 1;
  const bool marked = reader.PeekBits(kStartCodeZeros) == 0 || reader.PeekBits(header.ResyncMarkerLength()) == 1;
  // Past the end the reader delivers zeros, which would pass for the beginning of a start code.
  return marked && stuffed && reader.BitsLeft() > kStartCodeZeros;
}

// Reads all that comes before the texture, and predicts a macroblock that is not intra.
Status StartMacroblock(MPEG4DecoderContext& context, VideoPacket& packet, MPEG4MacroblockParams& mb) {
  MPEG4BitReader& reader = context.bitReader;
  const MPEG4VopHeader& header = context.vopHeader;
  const MbPosition& position = packet.position;

  MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeMcbpc(reader, header, mb));
  const bool mayBeWarped = header.UsesGlobalMotion() && (mb.mbType == MbType::kInter || mb.mbType == MbType::kInterQ);
  // A macroblock that is not coded has no bit for this choice and is warped in any case. Otherwise
  // the bit has to be read here, before the CBPY code.
  const bool mcsel = mayBeWarped && (mb.notCoded || reader.MPEG4Core_GetBit());
  if (!mb.notCoded) MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeCbpy(reader, mb));
  // Must precede the reading of DQUANT, as the decision depends on the quantiser before this
  // macroblock changes it.
  mb.useAcVlcForDc = UsesAcVlcForDc(header, packet.runningQuant);
  MPEG4Core_DecodeDquant(reader, packet.runningQuant, mb);

  if (mcsel) {
    MPEG4Core_PredictGMCMacroblock(context, position);
    return Status::kOk;
  }
  return MPEG4Core_PredictMacroblock(context, position, mb);
}

}  // namespace

Status MPEG4Core_DecodeCombinedVOP(MPEG4DecoderContext& context, VideoPacket& packet) {
  if (context.vopHeader.vop_coding_type == VopType::kB) return Status::kBadData;
  do {
    MPEG4MacroblockParams mb;
    MPEG4_RETURN_IF_FAILED(StartMacroblock(context, packet, mb));
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeTexture(context, packet, mb));
  } while (packet.position.mbY < context.mbGeometry.mbHeight && !AtEndOfPacket(context.bitReader, context.vopHeader));
  return Status::kOk;
}

}  // namespace kestrix::mpeg4
