#pragma once

#include <array>

#include "orcane/common/deblock.h"
#include "orcane/common/dither_tag.h"
#include "orcane/common/picture.h"
#include "orcane/decoder/syntax/geometry.h"

namespace orcane {

// What the stream's dither tags ask of a picture's output.
struct OrcOutputEffects {
  OrcDitherControlTag control;
  int deblockQpThreshold = 0;  // for control.deblockOnOutput
  int noiseStrength = 0;       // 0 for no noise
  int idrPicId = 0;            // of the IDR picture that turned the noise on
};

struct OrcDecodedState {
  OrcStructure decodedFields = kNoField;
  OrcStructure shownFields = kNoField;
  bool codedAsReference = false;  // nal_ref_idc, whatever has become of the marking since
  bool isAuxiliary = false;       // its luma is the alpha plane of a primary picture
  bool isStandIn = false;         // made up in place of a missing reference
  bool concealed = false;         // some macroblock was in no sound slice
  bool pocBelowPrevious = false;  // it precedes the picture at which decoding began, and is never shown
  OrcPicGeometry geometry;
  OrcOutputEffects effects;
};

// A frame, or one or both fields of a frame.
struct OrcDecodedPicture final : OrcPicture, OrcDecodedState {
  void OrcPicResetState() override {
    OrcPicture::OrcPicResetState();
    static_cast<OrcDecodedState&>(*this) = {};
  }

  // The macroblock records of the frame, or of each field, kept for deblocking on output.
  std::array<OrcBuffer<OrcDeblockMb>, 2> deblockMbs;
};

// A decoder's buffer holds no other kind.
inline OrcDecodedPicture& AsDecoded(OrcPicture& picture) { return static_cast<OrcDecodedPicture&>(picture); }

}  // namespace orcane
