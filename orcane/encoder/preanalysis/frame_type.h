// The frame types that the pre-analysis and the planner give to pictures, and what each means for coding.
#pragma once

#include <cstdint>

#include "orcane/common/slice_header.h"

namespace orcane {

// A picture of level n is coded after the n-th reference picture that follows it in display order.
enum class OrcFrameType : uint8_t {
  kIdr = 0,
  kIdrFixed = 1,
  kIdrMovable = 2,  // A plan may move it onto a scene cut.
  kI = 3,
  kINonRef = 4,
  kP = 5,
  kPLevel1 = 6,
  kPNonRef = 7,
  kPNonRefLevel1 = 8,
  kB = 9,
  kBLevel1 = 10,
  kBNonRef = 11,
  kBNonRefLevel1 = 12,
  kBLevel2 = 13,
  kBNonRefLevel2 = 14,
  kBLevel4 = 15,
  kBNonRefLevel4 = 16,
  kIVariant = 17,
  kINonRefVariant = 18,
  kIdrForced = 19,  // In a plan: the caller asked for a key frame here.
  kBLevel8 = 20,
  kBNonRefLevel8 = 21,
  kIPeriodic = 22,
  kISceneCut = 23,
};

// 0, 1, 2, 4 or 8.
using OrcTemporalLevel = uint8_t;

// A picture's temporal layer and the number of layers, both 0..15.
struct OrcTemporalLayers {
  uint8_t layer = 0;
  uint8_t count = 0;
};

struct OrcPicCodingType {
  OrcFrameType frameType = OrcFrameType::kI;
  bool gopIdr = false;
  bool isReference = true;  // nal_ref_idc is not 0. Unlike the picture's marking, this outlasts its coding.
  bool baseLevel = true;    // It waits for no later picture.
  bool iVariant = false;
  OrcTemporalLevel levelCode = 0;
  OrcTemporalLayers temporalLayers = {0, 2};
  int8_t directModeOverride = -1;  // direct_spatial_mv_pred_flag; -1 leaves it to the settings.
  int8_t qpOffset = 0;

  int TemporalLayer() const { return temporalLayers.layer; }
};

// A code above the last one gives a non-reference P picture. Layers above 15 count as 15.
OrcPicCodingType OrcGopSetCodingType(OrcFrameType type, int layer, int layerCount);

OrcSliceType OrcFrameTypeSliceType(OrcFrameType type);

bool OrcFrameTypeIsIdr(OrcFrameType type);
inline bool OrcApiFrameTypeIsIntra(OrcFrameType type) { return OrcFrameTypeSliceType(type) == kSliceI; }

constexpr bool OrcApiFrameTypeIsP(OrcFrameType type) {
  return type >= OrcFrameType::kP && type <= OrcFrameType::kPNonRefLevel1;
}

// The B types up to level 1.
constexpr bool OrcApiFrameTypeIsB(OrcFrameType type) {
  return type >= OrcFrameType::kB && type <= OrcFrameType::kBNonRefLevel1;
}

// The B type at `height` above the leaves of a pyramid, 0..4.
constexpr OrcFrameType OrcFrameTypeInPyramid(int height) {
  using enum OrcFrameType;
  constexpr OrcFrameType kByHeight[] = {kBNonRefLevel1, kBLevel1, kBLevel2, kBLevel4, kBLevel8};
  return kByHeight[height];
}

// What frame-type decision and planning count as a reference: not the B pictures above level 1, nor kIVariant.
bool OrcFrameTypeIsReferenceKind(OrcFrameType type);

}  // namespace orcane
