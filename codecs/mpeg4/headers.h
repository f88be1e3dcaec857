// The headers of a visual stream (ISO/IEC 14496-2 6.2.2 to 6.2.5), with fields named after their syntax elements.
// They decide what the decoder accepts. A parser starts just behind its start code.

#pragma once

#include <array>
#include <bitset>

#include "codecs/mpeg4/bit_reader.h"

namespace kestrix::mpeg4 {

struct VisualObject {
  bool is_visual_object_identifier;
  uint8_t visual_object_verid;
  uint8_t visual_object_priority;
  uint8_t visual_object_type;
  bool video_signal_type;
  uint8_t video_format;
  bool video_range;  // Set when the samples use 0..255.
  bool colour_description;
  uint8_t colour_primaries;
  uint8_t transfer_characteristics;
  uint8_t matrix_coefficients;
  uint8_t video_object_id;
};

// The figures that an encoder may attach to each VOP, in the order in which the layer header announces them.
// clang-format off
enum ComplexityItem {
  kOpaque, kTransparent, kIntraCae, kInterCae, kNoUpdate, kUpsampling,
  kIntraBlocks, kInterBlocks, kInter4vBlocks, kNotCodedBlocks,
  kDctCoefs, kDctLines, kVlcSymbols, kVlcBits,
  kApm, kNpm, kInterpolateMcQ, kForwBackMcQ, kHalfpel2, kHalfpel4,
  kSadct, kQuarterpel,
  kComplexityItems
};
// clang-format on

using MPEG4VopComplexity = std::array<uint8_t, kComplexityItems>;

enum class Shape : uint8_t { kRectangular, kBinary, kBinaryOnly, kGrayscale };
enum class Sprite : uint8_t { kNone, kStatic, kGlobalMotion };
enum class VopType : uint8_t { kI, kP, kB, kS };

struct VideoObjectLayer {
  bool random_accessible_vol;
  uint8_t video_object_type_indication;
  bool is_object_layer_identifier;
  uint8_t video_object_layer_verid;
  uint8_t video_object_layer_priority;
  uint8_t aspect_ratio_info;
  uint8_t par_width;
  uint8_t par_height;
  bool vol_control_parameters;
  uint8_t chroma_format;
  bool low_delay;
  bool vbv_parameters;
  Shape video_object_layer_shape;
  uint16_t vop_time_increment_resolution;
  uint8_t timeIncrementBits;
  bool fixed_vop_rate;
  uint16_t fixed_vop_time_increment;
  uint16_t video_object_layer_width;  // The pictures take their size from the format description instead.
  uint16_t video_object_layer_height;
  uint8_t quant_precision;
  bool complexity_estimation_disable;
  uint8_t estimation_method;
  std::bitset<kComplexityItems> complexityItems;
  bool resync_marker_disable;
  bool data_partitioned;
  bool reversible_vlc;

  // Tools that the macroblock layer has, but that no accepted header switches on.
  Sprite sprite_enable;
  uint8_t no_of_sprite_warping_points;
  uint8_t sprite_warping_accuracy;
  bool sprite_brightness_change;
  bool quant_type;
  bool quarter_sample;
};

// The displacement of a warping point, in half samples.
struct Trajectory {
  int32_t du;
  int32_t dv;
};

using Trajectories = std::array<Trajectory, 4>;

// Everything that the headers so far have said.
struct MPEG4VopHeader {
  bool UsesGlobalMotion() const {
    return vop_coding_type == VopType::kS && layer.sprite_enable == Sprite::kGlobalMotion;
  }
  bool IsPredicted() const { return vop_coding_type == VopType::kP || UsesGlobalMotion(); }
  // Vectors lie in -MvLimit()..MvLimit() - 1.
  int MvLimit() const { return 16 << vop_fcode_forward; }
  int ResyncMarkerLength() const { return 16 + vop_fcode_forward; }

  uint8_t profileAndLevel;
  VisualObject visualObject;
  bool shortVideoHeader;
  VideoObjectLayer layer;

  VopType vop_coding_type;
  uint32_t modulo_time_base;
  uint16_t vop_time_increment;
  bool vop_coded;
  uint8_t vop_rounding_type;
  MPEG4VopComplexity vopComplexity;
  uint8_t intra_dc_vlc_thr;
  Trajectories trajectories;
  int32_t brightness_change_factor;
  uint8_t runningQuant;       // vop_quant, then each packet's quant_scale, and what dquant makes of them.
  uint8_t vop_fcode_forward;  // 1..7; 1 in an I-VOP.
  int currentMbNumber;        // Where the next video packet starts.
  bool header_extension_code;
};

// The last byte of a start code.
enum StartCode : int {
  kLastVideoObjectStartCode = 0x1F,
  kLastLayerStartCode = 0x2F,
  kVisualObjectSequenceStartCode = 0xB0,
  kUserDataStartCode = 0xB2,
  kGroupOfVopStartCode = 0xB3,
  kVisualObjectStartCode = 0xB5,
  kVopStartCode = 0xB6,
};

// Skips all the user data that comes next.
void MPEG4Core_SkipUserData(MPEG4BitReader& reader);

void MPEG4Core_ParseVisualObjectSequence(MPEG4BitReader& reader, MPEG4VopHeader& header);

// Also consumes the video object's start code, and notes whether a short-header picture follows it.
Status MPEG4Core_ParseVisualObject(MPEG4BitReader& reader, MPEG4VopHeader& header);

// A refusal leaves the previous layer in force.
Status MPEG4Core_ParseVOL(MPEG4BitReader& reader, MPEG4VopHeader& header);

void MPEG4Core_ParseGOV(MPEG4BitReader& reader);

Status MPEG4Core_ParseVOPHeader(MPEG4BitReader& reader, MPEG4VopHeader& header);

// Starts at the stuffing before the resync marker. On success currentMbNumber is below mbCount.
Status MPEG4Core_ParseVideoPacketHeader(MPEG4BitReader& reader, MPEG4VopHeader& header, int mbCount);

// Starts at the short video start marker.
void MPEG4Core_ParseShortHeader(MPEG4BitReader& reader, MPEG4VopHeader& header);

int32_t MPEG4Core_ReadWarpingMvCode(MPEG4BitReader& reader);
int32_t MPEG4Core_ReadBrightnessChangeFactor(MPEG4BitReader& reader);

// A signed value of 0..15 bits whose first bit is clear when it is negative: the form of DC differentials and warping
// vectors.
inline int ReadDifferential(MPEG4BitReader& reader, int size) {
  const int code = static_cast<int>(reader.MPEG4Core_GetBits(size));
  return 2 * code >> size ? code : code - ((1 << size) - 1);
}

}  // namespace kestrix::mpeg4
