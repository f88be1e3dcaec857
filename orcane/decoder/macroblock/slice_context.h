// Everything that stays the same throughout a slice, in the form in which the macroblocks need it. Parsing and
// reconstruction read it from different threads; nothing writes it meanwhile.

#pragma once

#include "orcane/common/direct_prediction.h"
#include "orcane/common/level_scale.h"
#include "orcane/decoder/slice_decoder.h"

namespace orcane {

enum class OrcWeighting : uint8_t { kDefault, kExplicit, kImplicit };

// The picture and its references as one kind of macroblock sees them.
struct OrcSliceView {
  struct Reference {
    const uint8_t* luma;
    const uint8_t* chroma;
    int chromaOffsetY;  // between fields of different parity (H.264 Table 8-9)
  };

  OrcPlaneView picture;  // the references have its size and strides
  OrcMbReferences references;
  OrcDirectPredictor direct;
  Reference planes[2][kMaxRefIdxCount];
  int16_t implicitWeights[kMaxRefIdxCount][kMaxRefIdxCount];  // w1, by the two reference indices
};

struct OrcSliceContext {
  OrcSliceInput input;
  OrcSliceType sliceType = kSliceI;
  OrcWeighting weighting = OrcWeighting::kDefault;
  bool copyRuns = false;  // a frame picture without MBAFF or weighted prediction: skipped macroblocks may be kCopy
  int widthInMbs = 0;
  int pictureMbs = 0;
  Block<OrcPartMotion> motion;

  // [0] serves all but the field macroblocks of an MBAFF frame, which take [1 + parity].
  OrcSliceView views[3];

  OrcScalingLists scalingLists;  // those that `levelScale` was last built from
  OrcLevelScale levelScale = {};

  const OrcSliceView& View(bool fieldMb, int mbY) const { return views[fieldMb ? 1 + (mbY & 1) : 0]; }
};

// OrcErrBadData for a slice whose addresses or lists do not fit its picture.
[[nodiscard]] OrcStatus OrcDecSetupSliceCtx(OrcSliceContext& context, const OrcSliceInput& input);

}  // namespace orcane
