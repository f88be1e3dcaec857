/*
 * One table gives the frame types their slice type, their part in prediction and their level, and
 * the public functions look it up through MeaningOf. OrcGopSetCodingType expands a type and a
 * layer into the full coding description of a picture, while the others answer single questions
 * about a type. Nothing is kept between calls, so their order does not matter.
 */
#include "orcane/encoder/preanalysis/frame_type.h"

#include <algorithm>
#include <array>

namespace orcane {
namespace {

enum class Role { kNonRef, kReference, kIdr };

struct Meaning {
  OrcSliceType sliceType;
  Role role;
  OrcTemporalLevel level;
};

// The value of the type is the row index, so a new type needs its row at the same place as in the
// enum.
constexpr std::array<Meaning, 24> kMeanings = {{
    {kSliceI, Role::kIdr, 0},        // kIdr
    {kSliceI, Role::kIdr, 0},        // kIdrFixed
    {kSliceI, Role::kIdr, 0},        // kIdrMovable
    {kSliceI, Role::kReference, 0},  // kI
    {kSliceI, Role::kNonRef, 0},     // kINonRef
    {kSliceP, Role::kReference, 0},  // kP
    {kSliceP, Role::kReference, 1},  // kPLevel1
    {kSliceP, Role::kNonRef, 0},     // kPNonRef
    {kSliceP, Role::kNonRef, 1},     // kPNonRefLevel1
    {kSliceB, Role::kReference, 0},  // kB
    {kSliceB, Role::kReference, 1},  // kBLevel1
    {kSliceB, Role::kNonRef, 0},     // kBNonRef
    {kSliceB, Role::kNonRef, 1},     // kBNonRefLevel1
    {kSliceB, Role::kReference, 2},  // kBLevel2
    {kSliceB, Role::kNonRef, 2},     // kBNonRefLevel2
    {kSliceB, Role::kReference, 4},  // kBLevel4
    {kSliceB, Role::kNonRef, 4},     // kBNonRefLevel4
    {kSliceI, Role::kReference, 0},  // kIVariant
    {kSliceI, Role::kNonRef, 0},     // kINonRefVariant
    {kSliceI, Role::kIdr, 0},        // kIdrForced
    {kSliceB, Role::kReference, 8},  // kBLevel8
    {kSliceB, Role::kNonRef, 8},     // kBNonRefLevel8
    {kSliceI, Role::kReference, 0},  // kIPeriodic
    {kSliceI, Role::kReference, 0},  // kISceneCut
}};

bool IsKnown(OrcFrameType type) { return static_cast<size_t>(type) < kMeanings.size(); }

Meaning MeaningOf(OrcFrameType type) {
  return IsKnown(type) ? kMeanings[static_cast<size_t>(type)] : Meaning{kSliceP, Role::kNonRef, 0};
}

uint8_t Nibble(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 15)); }

}  // namespace

OrcPicCodingType OrcGopSetCodingType(OrcFrameType type, int layer, int layerCount) {
  const Meaning meaning = MeaningOf(type);
  // A forced key frame is coded like any IDR picture, so kIdrForced ends here. A code without a
  // row keeps its number in frameType and is not at the base level, although its level is 0.
  return {.frameType = type == OrcFrameType::kIdrForced ? OrcFrameType::kIdr : type,
          .gopIdr = meaning.role == Role::kIdr,
          .isReference = meaning.role != Role::kNonRef,
          .baseLevel = IsKnown(type) && meaning.level == 0,
          .iVariant = type == OrcFrameType::kIVariant || type == OrcFrameType::kINonRefVariant,
          .levelCode = meaning.level,
          .temporalLayers = {Nibble(layer), Nibble(layerCount)}};
}

OrcSliceType OrcFrameTypeSliceType(OrcFrameType type) { return MeaningOf(type).sliceType; }

bool OrcFrameTypeIsIdr(OrcFrameType type) { return MeaningOf(type).role == Role::kIdr; }

bool OrcFrameTypeIsReferenceKind(OrcFrameType type) {
  const Meaning meaning = MeaningOf(type);
  // kBLevel1 passes and kBLevel2 fails, although OrcGopSetCodingType marks both as references.
  return meaning.role != Role::kNonRef && meaning.level <= 1 && type != OrcFrameType::kIVariant;
}

}  // namespace orcane
