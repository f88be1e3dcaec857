// The headers above the VOP: sequence, visual object, layer and group.

#include <bit>

#include "codecs/mpeg4/headers.h"

namespace kestrix::mpeg4 {
namespace {

constexpr uint8_t kVideoObjectType = 1, kStillTextureObjectType = 2;

// False for values that the standard forbids or reserves.
bool ParseVideoSignalType(MPEG4BitReader& reader, VisualObject& object) {
  // These defaults come first because the fields below are optional: a stream without a colour
  // description keeps them, and they pass the final check.
  constexpr uint8_t kUnspecifiedFormat = 5, kBt709 = 1, kReserved = 3;
  object.video_format = kUnspecifiedFormat;
  object.video_range = false;
  object.colour_primaries = object.transfer_characteristics = object.matrix_coefficients = kBt709;

  object.video_signal_type = reader.MPEG4Core_GetBit();
  if (!object.video_signal_type) return true;
  object.video_format = reader.MPEG4Core_GetBits(3);
  object.video_range = reader.MPEG4Core_GetBit();
  object.colour_description = reader.MPEG4Core_GetBit();
  if (object.colour_description) {
    object.colour_primaries = reader.MPEG4Core_GetBits(8);
    object.transfer_characteristics = reader.MPEG4Core_GetBits(8);
    object.matrix_coefficients = reader.MPEG4Core_GetBits(8);
  }
  // Zero, 3 and values above the field's own limit are refused. All fields have been read by then,
  // so a refusal leaves the reader behind the colour description.
  const auto isDefined = [](int value, int highest) { return value != 0 && value != kReserved && value <= highest; };
  return object.video_format <= kUnspecifiedFormat && isDefined(object.colour_primaries, 8) &&
         isDefined(object.transfer_characteristics, 10) && isDefined(object.matrix_coefficients, 7);
}

bool ParseVisualObjectFields(MPEG4BitReader& reader, VisualObject& object) {
  object.is_visual_object_identifier = reader.MPEG4Core_GetBit();
  if (object.is_visual_object_identifier) {
    object.visual_object_verid = reader.MPEG4Core_GetBits(4);
    object.visual_object_priority = reader.MPEG4Core_GetBits(3);
  }
  object.visual_object_type = reader.MPEG4Core_GetBits(4);
  const bool isVideo = object.visual_object_type == kVideoObjectType;
  // A still texture has its signal type parsed as well, but the function returns true for video
  // alone.
  if ((isVideo || object.visual_object_type == kStillTextureObjectType) && !ParseVideoSignalType(reader, object))
    return false;
  reader.SkipStuffing();
  MPEG4Core_SkipUserData(reader);
  // All 32 bits of the start code are consumed, and its last byte is kept as the number of the
  // video object.
  if (isVideo) object.video_object_id = static_cast<uint8_t>(reader.MPEG4Core_GetBits(32));
  return isVideo;
}

bool ParseLayerIdentity(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  constexpr uint8_t kFineGranularityScalable = 18;
  layer.random_accessible_vol = reader.MPEG4Core_GetBit();
  layer.video_object_type_indication = reader.MPEG4Core_GetBits(8);
  layer.is_object_layer_identifier = reader.MPEG4Core_GetBit();
  // Without an identifier the layer counts as version 1. The value matters beyond this function:
  // ParseCodingTools takes the width and presence of several fields from it.
  layer.video_object_layer_verid = 1;
  if (layer.is_object_layer_identifier) {
    layer.video_object_layer_verid = reader.MPEG4Core_GetBits(4);
    layer.video_object_layer_priority = reader.MPEG4Core_GetBits(3);
  }
  return layer.video_object_type_indication != kFineGranularityScalable &&
         (layer.video_object_layer_verid == 1 || layer.video_object_layer_verid == 2);
}

void ParseDisplayParameters(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  constexpr uint8_t kExtendedPar = 15;
  constexpr int kVbvParameterBits = 79;
  layer.aspect_ratio_info = reader.MPEG4Core_GetBits(4);
  if (layer.aspect_ratio_info == kExtendedPar) {
    layer.par_width = reader.MPEG4Core_GetBits(8);
    layer.par_height = reader.MPEG4Core_GetBits(8);
  }
  layer.vol_control_parameters = reader.MPEG4Core_GetBit();
  if (!layer.vol_control_parameters) return;
  layer.chroma_format = reader.MPEG4Core_GetBits(2);
  layer.low_delay = reader.MPEG4Core_GetBit();
  layer.vbv_parameters = reader.MPEG4Core_GetBit();
  // These parameters are not kept, but their length must be exact, since all later fields are
  // found by position.
  if (layer.vbv_parameters) reader.SkipBits(kVbvParameterBits);
}

void ParseTiming(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  reader.SkipMarker();
  layer.vop_time_increment_resolution = reader.MPEG4Core_GetBits(16);
  // The width that holds 0..resolution - 1: a resolution of 30 gives bit_width(29) = 5, and 33
  // gives 6. Raising the resolution to at least 2 keeps the width at one bit or more, and keeps a
  // resolution of 0 from wrapping below zero.
  layer.timeIncrementBits = std::bit_width(std::max<uint32_t>(layer.vop_time_increment_resolution, 2) - 1);
  reader.SkipMarker();
  layer.fixed_vop_rate = reader.MPEG4Core_GetBit();
  // The increment has the width just derived, so the resolution has to be read first.
  if (layer.fixed_vop_rate) layer.fixed_vop_time_increment = reader.MPEG4Core_GetBits(layer.timeIncrementBits);
}

void ParseSize(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  reader.SkipMarker();
  layer.video_object_layer_width = reader.MPEG4Core_GetBits(13);
  reader.SkipMarker();
  layer.video_object_layer_height = reader.MPEG4Core_GetBits(13);
  reader.SkipMarker();
}

void MPEG4Core_ParseComplexityEstimationHeader(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  // A group opens with a bit that disables it. If that is set, no flags follow and the items keep
  // their initial values. Otherwise one flag is read per item, so the order of ComplexityItem
  // within a group must be the order in the stream.
  const auto readGroup = [&](ComplexityItem first, ComplexityItem last) {
    const bool disabled = reader.MPEG4Core_GetBit();
    for (int item = first; item <= last && !disabled; ++item) layer.complexityItems[item] = reader.MPEG4Core_GetBit();
  };
  layer.estimation_method = reader.MPEG4Core_GetBits(2);
  // For methods 2 and 3 no groups are read, and the caller goes on with the field after the
  // method.
  if (layer.estimation_method > 1) return;
  readGroup(kOpaque, kUpsampling);
  readGroup(kIntraBlocks, kNotCodedBlocks);
  reader.SkipMarker();
  readGroup(kDctCoefs, kVlcBits);
  readGroup(kApm, kHalfpel4);
  reader.SkipMarker();
  if (layer.estimation_method == 1) readGroup(kSadct, kQuarterpel);
}

// False at the first tool that the decoder does not offer.
bool ParseCodingTools(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  // The returns below depend on the order of the reads, because a bit's meaning comes from its
  // position. Flags named as disabling something are refused when 0, the others when 1.
  const bool version2 = layer.video_object_layer_verid != 1;
  const bool shaped = layer.video_object_layer_shape != Shape::kRectangular;
  if (reader.MPEG4Core_GetBit()) return false;                         // interlaced
  if (!reader.MPEG4Core_GetBit()) return false;                        // obmc_disable
  if (reader.MPEG4Core_GetBits(version2 ? 2 : 1)) return false;        // sprite_enable
  // The short circuit matters: the bit is read just for a version 2 layer that isn't rectangular.
  // Reading it in other cases would shift all that follows.
  if (version2 && shaped && !reader.MPEG4Core_GetBit()) return false;  // sadct_disable
  if (reader.MPEG4Core_GetBit()) return false;                         // not_8_bit
  if (reader.MPEG4Core_GetBit()) return false;                         // quant_type
  if (version2 && reader.MPEG4Core_GetBit()) return false;             // quarter_sample
  // Samples of other depths were refused above, so the precision is fixed instead of read.
  layer.quant_precision = 5;

  layer.complexity_estimation_disable = reader.MPEG4Core_GetBit();
  if (!layer.complexity_estimation_disable) MPEG4Core_ParseComplexityEstimationHeader(reader, layer);
  layer.resync_marker_disable = reader.MPEG4Core_GetBit();
  layer.data_partitioned = reader.MPEG4Core_GetBit();
  // Present in the stream only with data partitioning; without it no bit is consumed and the flag
  // is false.
  layer.reversible_vlc = layer.data_partitioned && reader.MPEG4Core_GetBit();
  if (version2 && reader.MPEG4Core_GetBits(2)) return false;  // newpred_enable, reduced_resolution_vop_enable
  return !reader.MPEG4Core_GetBit();                          // scalability
}

bool ParseLayer(MPEG4BitReader& reader, VideoObjectLayer& layer) {
  if (!ParseLayerIdentity(reader, layer)) return false;
  ParseDisplayParameters(reader, layer);
  const Shape shape = layer.video_object_layer_shape = static_cast<Shape>(reader.MPEG4Core_GetBits(2));
  // Two shapes are refused before their remaining fields are read. The other one that isn't
  // rectangular goes on without a size, so its width and height keep their initial values.
  if (shape == Shape::kBinaryOnly || shape == Shape::kGrayscale) return false;
  ParseTiming(reader, layer);
  if (shape == Shape::kRectangular) ParseSize(reader, layer);
  return ParseCodingTools(reader, layer);
}

}  // namespace

void MPEG4Core_SkipUserData(MPEG4BitReader& reader) {
  // Several user data sections may follow one another. The code is peeked at first, so a different
  // start code stays in place for the caller. A failed search for the next one ends the loop.
  while (reader.PeekBits(32) == (0x100 | kUserDataStartCode)) {
    reader.SkipBits(32);
    if (reader.MPEG4Core_NextStartCode() != Status::kOk) return;
  }
}

void MPEG4Core_ParseVisualObjectSequence(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  header.profileAndLevel = reader.MPEG4Core_GetBits(8);
}

Status MPEG4Core_ParseVisualObject(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  constexpr uint32_t kShortVideoStartMarker = 0x20;
  // The check for a short video header comes after the object's fields, where its marker would
  // begin, and is made even if the object was refused. Peeking leaves the marker to be read later.
  const bool accepted = ParseVisualObjectFields(reader, header.visualObject);
  header.shortVideoHeader = reader.PeekBits(22) == kShortVideoStartMarker;
  return accepted ? Status::kOk : Status::kVisualObjectRefused;
}

Status MPEG4Core_ParseVOL(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  // With short video headers there is no layer to parse: nothing is read, and header.layer stays
  // as it was.
  if (header.shortVideoHeader) return Status::kOk;
  // Parsing fills a fresh layer, which replaces the one in the header only once it has been
  // accepted. A refused layer thus leaves the previous one intact, and optional fields don't
  // inherit values from it.
  VideoObjectLayer layer{};
  if (!ParseLayer(reader, layer)) return Status::kLayerRefused;
  header.layer = layer;
  reader.SkipStuffing();
  return Status::kOk;
}

void MPEG4Core_ParseGOV(MPEG4BitReader& reader) {
  // These 20 bits are dropped, and the function has no header to record them in.
  reader.SkipBits(18 + 1 + 1);  // time_code, closed_gov, broken_link
  reader.SkipStuffing();
}

}  // namespace kestrix::mpeg4
