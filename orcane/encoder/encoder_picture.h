// A picture on its way through the encoder. Its planes hold the source until coding replaces that, macroblock by
// macroblock, with the reconstruction. A field is a picture of its own, with planes of half the frame's height.

#pragma once

#include <cstdint>

#include "orcane/common/picture.h"
#include "orcane/common/ref_lists.h"
#include "orcane/encoder/motion/ref_planes.h"
#include "orcane/encoder/picture_progress.h"

namespace orcane {

// What the encoder knows of a picture during one use. The pool puts these values back.
struct OrcEncoderPictureState {
  // From the caller.
  uint32_t displayOdrIdx = 0;  // The frame number of the input.
  uint32_t duration = 0;       // In 1 / timeScale seconds.
  uint32_t timeValue = 0;
  uint32_t timeScale = 0;
  uint32_t bitRate = 0;
  float frameRate = 0.0f;  // Above 0.
  bool forceKeyFrame = false;
  bool forceAnchor = false;
  bool interlaced = false;  // The picture is a field.

  // From the frame-type decision, with sliceType and isIdr.
  bool isReference = false;  // nal_ref_idc is not 0. Unlike IsReference() this outlasts the picture's marking.
  bool gopIdr = false;
  bool baseLevel = true;
  bool iVariant = false;
  uint8_t levelCode = 0;           // The picture is coded after that many of the reference pictures that follow it.
  uint8_t temporalLayers = 0x20;   // The picture's layer in the low four bits, the number of layers in the high ones.
  int8_t directModeOverride = -1;  // direct_spatial_mv_pred_flag; -1 leaves it to the settings.
  int8_t qpOffset = 0;

  // From the coding.
  int qp = 0;
  uint8_t eventFlags = 0;
};

struct OrcEncoderPicture : OrcPicture, OrcEncoderPictureState {
  [[nodiscard]] OrcStatus Create(int width, int height) override;
  void ResetState() override;

  OrcSliceType Type() const { return SliceTypeOf(sliceType); }
  int TemporalLayer() const { return temporalLayers & 15; }

  OrcRefPlanes refPlanes;
  OrcPictureProgress progress;
};

// The lists of the picture being coded, cut to the active entries: `count` is num_ref_idx_active, or 0 for a list that
// the picture does not use.
struct OrcEncRefLists : OrcRefListSet {
  // Null beyond the active entries.
  OrcEncoderPicture* Picture(int listIndex, int refIdx) const {
    return refIdx < count[listIndex] ? static_cast<OrcEncoderPicture*>(list[listIndex][refIdx].picture) : nullptr;
  }
};

}  // namespace orcane
