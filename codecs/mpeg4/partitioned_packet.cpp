/*
 * Decodes a packet whose headers are split from its texture. A first pass reads the leading
 * partition into records until its marker turns up, and a second completes the same records with
 * the elements that follow the marker. Only then is the texture decoded, record by record. Inter
 * macroblocks are already predicted during the first pass, so their residual finds its prediction
 * in place.
 */
#include "codecs/mpeg4/coefficients.h"
#include "codecs/mpeg4/macroblock_syntax.h"
#include "codecs/mpeg4/motion_compensation.h"
#include "codecs/mpeg4/texture.h"
#include "codecs/mpeg4/video_packet.h"

namespace kestrix::mpeg4 {
namespace {

using Records = std::span<MPEG4PartitionRecord>;

struct Marker {
  uint32_t bits;
  int length;
};

constexpr Marker kDcMarker = {0x6B001, 19};
constexpr Marker kMotionMarker = {0x1F001, 17};

bool SkipIfNext(MPEG4BitReader& reader, Marker marker) {
  // Only peeks, because without a marker these bits begin the next macroblock.
  const bool found = reader.PeekBits(marker.length) == marker.bits;
  if (found) reader.SkipBits(marker.length);
  return found;
}

// The DC differentials of an intra macroblock, unless intra_dc_vlc_thr leaves them to the texture at this quantiser.
Status ReadDCDiffs(MPEG4DecoderContext& context, int quant, MPEG4PartitionRecord& mb) {
  mb.useAcVlcForDc = UsesAcVlcForDc(context.vopHeader, quant);
  for (int block = 0; block < kBlocksPerMb && !mb.useAcVlcForDc; ++block)
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeDCDiff(context.bitReader, block, mb.dcDiff[block]));
  return Status::kOk;
}

// Both functions cut `records` down to those of the packet.
Status ReadIntraPartitions(MPEG4DecoderContext& context, VideoPacket& packet, Records& records) {
  MPEG4BitReader& reader = context.bitReader;
  size_t count = 0;
  do {
    if (count == records.size()) return Status::kBadPartition;
    MPEG4PartitionRecord& mb = records[count++];
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeMcbpc(reader, context.vopHeader, mb));
    // The DC choice goes by the quantiser from before this macroblock's own dquant. With a
    // threshold of 13, a step from 12 to 14 still leaves the DC differentials here.
    const int quantBefore = packet.runningQuant;
    MPEG4Core_DecodeDquant(reader, packet.runningQuant, mb);
    MPEG4_RETURN_IF_FAILED(ReadDCDiffs(context, quantBefore, mb));
  } while (!SkipIfNext(reader, kDcMarker));

  records = records.first(count);
  for (MPEG4PartitionRecord& mb : records) MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeCbpy(reader, mb));
  return Status::kOk;
}

// Predicts each macroblock as soon as its vectors are known.
Status ReadInterPartitions(MPEG4DecoderContext& context, VideoPacket& packet, Records& records) {
  MPEG4BitReader& reader = context.bitReader;
  // A copy, so that packet.position still points at the first macroblock when the texture pass
  // starts.
  MbPosition position = packet.position;
  do {
    if (position.mbY == context.mbGeometry.mbHeight) return Status::kBadPartition;
    MPEG4PartitionRecord& mb = records[position.mbsSincePacketStart];
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeMcbpc(reader, context.vopHeader, mb));
    // Also reads the vectors, which directly follow mcbpc in this partition.
    MPEG4_RETURN_IF_FAILED(MPEG4Core_PredictMacroblock(context, position, mb));
    position.Advance();
  } while (!SkipIfNext(reader, kMotionMarker));

  records = records.first(position.mbsSincePacketStart);
  for (MPEG4PartitionRecord& mb : records) {
    if (!mb.notCoded) MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeCbpy(reader, mb));
    // Called for macroblocks that are not coded too: their type has no dquant, so nothing is read,
    // but they get their quantiser.
    MPEG4Core_DecodeDquant(reader, packet.runningQuant, mb);
    if (mb.IsIntra()) MPEG4_RETURN_IF_FAILED(ReadDCDiffs(context, mb.quant, mb));
  }
  return Status::kOk;
}

}  // namespace

Status MPEG4Core_DecodePartitionedVOP(MPEG4DecoderContext& context, VideoPacket& packet) {
  const VopType type = context.vopHeader.vop_coding_type;
  if (type != VopType::kI && type != VopType::kP) return Status::kBadPartition;
  Records records = context.partitionRecords;
  MPEG4_RETURN_IF_FAILED((type == VopType::kI ? ReadIntraPartitions : ReadInterPartitions)(context, packet, records));
  for (const MPEG4PartitionRecord& mb : records) {
    // The intra pass counts against the number of records, not the rows left, so a packet that
    // starts lower down can bring more records than there are macroblocks.
    if (packet.position.mbY == context.mbGeometry.mbHeight) break;
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeTexture(context, packet, mb));
  }
  return Status::kOk;
}

}  // namespace kestrix::mpeg4
