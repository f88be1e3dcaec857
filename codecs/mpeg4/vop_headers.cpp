// The headers of a VOP, of its video packets, and of a short-header picture.

#include <bit>

#include "codecs/mpeg4/headers.h"
#include "codecs/mpeg4/vlc_table.h"

namespace kestrix::mpeg4 {
namespace {

// dmv_length (Table B-33).
constexpr Code<uint8_t> kWarpingLengthCodes[] = {
    {"00", 0},        {"010", 1},        {"011", 2},         {"100", 3},          {"101", 4},
    {"110", 5},       {"1110", 6},       {"11110", 7},       {"111110", 8},       {"1111110", 9},
    {"11111110", 10}, {"111111110", 11}, {"1111111110", 12}, {"11111111110", 13}, {"111111111110", 14}};
// The longest code has 12 bits. The codes fill the table except for its last entry, twelve ones,
// which stays at length 0.
constexpr VlcTable<uint8_t, 12> kWarpingLengths(kWarpingLengthCodes);

void ParseTime(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  // Counts the ones before a zero and consumes that zero too: 110 gives 2.
  for (header.modulo_time_base = 0; reader.MPEG4Core_GetBit();) ++header.modulo_time_base;
  reader.SkipMarker();
  header.vop_time_increment = reader.MPEG4Core_GetBits(header.layer.timeIncrementBits);
  reader.SkipMarker();
}

// An I-VOP carries no fcode and gets 1 without reading a bit. For the others 0 is refused, which
// leaves 1 to 7.
Status ParseFcode(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  const uint32_t fcode = header.vop_coding_type == VopType::kI ? 1 : reader.MPEG4Core_GetBits(3);
  if (fcode == 0) return Status::kVopRefused;
  header.vop_fcode_forward = fcode;
  return Status::kOk;
}

// The lists follow the order of the bitstream, and an item takes up bits only if the layer
// announced it. Reading one too many or too few would shift all header fields that follow,
// starting with intra_dc_vlc_thr.
void MPEG4Core_ReadVopComplexity(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  const auto read = [&](std::initializer_list<ComplexityItem> items) {
    for (const ComplexityItem item : items)
      if (header.layer.complexityItems[item])
        header.vopComplexity[item] = reader.MPEG4Core_GetBits(item == kVlcBits ? 4 : 8);
  };
  const bool sprite = header.vop_coding_type == VopType::kS, predicted = header.IsPredicted();
  if (header.layer.estimation_method != 0 || (sprite && !predicted)) return;

  if (!sprite) read({kOpaque, kTransparent, kIntraCae, kInterCae, kNoUpdate, kUpsampling});
  read({kIntraBlocks, kNotCodedBlocks, kDctCoefs, kDctLines, kVlcSymbols, kVlcBits});
  if (predicted) read({kInterBlocks, kInter4vBlocks, kApm, kNpm, kForwBackMcQ, kHalfpel2, kHalfpel4});
  read({sprite ? kInterpolateMcQ : kSadct});
  if (predicted && !sprite) read({kQuarterpel});
}

Status ParseSpriteTrajectory(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  const VideoObjectLayer& layer = header.layer;
  // The layer's point count must not exceed the size of the trajectories array, as first()
  // requires.
  for (Trajectory& point : std::span(header.trajectories).first(layer.no_of_sprite_warping_points)) {
    point.du = MPEG4Core_ReadWarpingMvCode(reader);
    point.dv = MPEG4Core_ReadWarpingMvCode(reader);
  }
  if (layer.sprite_brightness_change) header.brightness_change_factor = MPEG4Core_ReadBrightnessChangeFactor(reader);
  // Static sprites are refused only here, after their fields have been read.
  return layer.sprite_enable == Sprite::kStatic ? Status::kVopRefused : Status::kOk;
}

}  // namespace

// Expects header.layer to be filled in already, as it decides which fields are present and how
// wide they are. A B-VOP returns before its time is read, so the header then holds nothing new but
// the type.
Status MPEG4Core_ParseVOPHeader(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  const VideoObjectLayer& layer = header.layer;
  header.vop_coding_type = static_cast<VopType>(reader.MPEG4Core_GetBits(2));
  if (header.vop_coding_type == VopType::kB) return Status::kBidirectionalVop;
  ParseTime(reader, header);
  header.vop_coded = reader.MPEG4Core_GetBit();
  // This counts as success, yet the rounding type, quantiser and fcode keep their earlier values,
  // so a caller has to look at vop_coded before using them.
  if (!header.vop_coded) return Status::kOk;
  if (layer.video_object_layer_shape != Shape::kRectangular) return Status::kVopRefused;

  // The bit exists only in predicted VOPs; for others the && stops before reading it.
  header.vop_rounding_type = header.IsPredicted() && reader.MPEG4Core_GetBit();
  if (!layer.complexity_estimation_disable) MPEG4Core_ReadVopComplexity(reader, header);
  header.intra_dc_vlc_thr = reader.MPEG4Core_GetBits(3);
  if (header.vop_coding_type == VopType::kS && layer.sprite_enable != Sprite::kNone)
    MPEG4_RETURN_IF_FAILED(ParseSpriteTrajectory(reader, header));
  header.runningQuant = reader.MPEG4Core_GetBits(layer.quant_precision);
  return ParseFcode(reader, header);
}

Status MPEG4Core_ParseVideoPacketHeader(MPEG4BitReader& reader, MPEG4VopHeader& header, int mbCount) {
  reader.SkipStuffing();
  // The marker is a run of zeros closed by a one, so it reads as 1 at whatever length the header's
  // present state calls for.
  if (reader.MPEG4Core_GetBits(header.ResyncMarkerLength()) != 1) return Status::kBadResyncMarker;
  // Just enough bits for the highest number: 396 macroblocks need bit_width(395) = 9. Nine bits
  // reach 511, so 396 to 511 have to be rejected below.
  const int mbNumberBits = std::bit_width(static_cast<uint32_t>(mbCount - 1));
  const int mbNumber = static_cast<int>(reader.MPEG4Core_GetBits(mbNumberBits));
  if (mbNumber >= mbCount) return Status::kBadResyncMarker;
  header.currentMbNumber = mbNumber;
  header.runningQuant = reader.MPEG4Core_GetBits(header.layer.quant_precision);

  header.header_extension_code = reader.MPEG4Core_GetBit();
  // Without the extension, the time, type, DC threshold and fcode already in the header stay in
  // force.
  if (!header.header_extension_code) return Status::kOk;
  ParseTime(reader, header);
  const VopType started = header.vop_coding_type;
  header.vop_coding_type = static_cast<VopType>(reader.MPEG4Core_GetBits(2));
  // The warp is set up from the trajectories of an S-VOP's header, so a packet cannot turn another VOP into one.
  if (header.UsesGlobalMotion() && started != VopType::kS) {
    // The packet's type was stored for UsesGlobalMotion to examine, so the VOP's own type is put
    // back before failing.
    header.vop_coding_type = started;
    return Status::kBadResyncMarker;
  }
  header.intra_dc_vlc_thr = reader.MPEG4Core_GetBits(3);
  return ParseFcode(reader, header);
}

// The reader must stand on the first bit of the start marker. Only the coding type and
// runningQuant are set; other fields keep what they held.
void MPEG4Core_ParseShortHeader(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  reader.SkipBits(22 + 8 + 5 + 3);  // The start marker, temporal_reference, five flags, source_format.
  header.vop_coding_type = reader.MPEG4Core_GetBit() ? VopType::kP : VopType::kI;
  reader.SkipBits(4);  // four_reserved_zero_bits
  header.runningQuant = reader.MPEG4Core_GetBits(5);
  reader.SkipBits(1);                                    // zero_bit
  while (reader.MPEG4Core_GetBit()) reader.SkipBits(8);  // pei, psupp
}

int32_t MPEG4Core_ReadWarpingMvCode(MPEG4BitReader& reader) {
  const uint8_t* length = kWarpingLengths.Read(reader);
  // Bits that begin no code yield 0, and then only the marker is skipped.
  const int32_t value = length ? ReadDifferential(reader, *length) : 0;
  reader.SkipMarker();
  return value;
}

// Table B-34. The first three classes hold as many negative values as positive ones.
int32_t MPEG4Core_ReadBrightnessChangeFactor(MPEG4BitReader& reader) {
  struct LengthClass {
    int bits, lowerHalfOffset, upperHalfOffset;
  };
  // Lower and upper half are told apart by the value's first bit. In the 5-bit class 0 to 15
  // become -16 to -1, and 16 to 31 become 1 to 16, so 0 never results. Each later class continues
  // where the one before ends: 17 to 48, 49 to 112, 113 to 624, 625 to 1648, the first two of
  // these with their negatives.
  constexpr LengthClass kClasses[] = {{5, -16, -15}, {6, -48, -15}, {7, -112, -15}, {9, 113, 113}, {10, 625, 625}};
  // The prefixes are 0, 10, 110, 1110 and 1111; the last has no closing zero, so the loop stops
  // after four ones without reading on.
  size_t ones = 0;
  while (ones + 1 < std::size(kClasses) && reader.MPEG4Core_GetBit()) ++ones;
  const LengthClass& lengthClass = kClasses[ones];
  // Only peeked at, because this bit is also part of the value. After prefix 10, the bits 100000
  // give 32 - 15 = 17.
  const int offset = reader.PeekBits(1) ? lengthClass.upperHalfOffset : lengthClass.lowerHalfOffset;
  return static_cast<int32_t>(reader.MPEG4Core_GetBits(lengthClass.bits)) + offset;
}

}  // namespace kestrix::mpeg4
