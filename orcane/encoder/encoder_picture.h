// A picture on its way through the encoder. Its planes hold the source until coding replaces that, macroblock by
// macroblock, with the reconstruction. A field is a picture of its own, with planes of half the frame's height.

#pragma once

#include <cstdint>

#include "orcane/common/ref_lists.h"
#include "orcane/encoder/motion/ref_planes.h"
#include "orcane/encoder/picture_progress.h"
#include "orcane/encoder/preanalysis/analysed_picture.h"
#include "orcane/encoder/ratecontrol/qp_modulation.h"
#include "orcane/encoder/search/fast_motion.h"

namespace orcane {

// What the encoder knows of a picture during one use. The pool puts these values back.
struct OrcEncoderPictureState {
  uint32_t duration = 0;    // In 1 / timeScale seconds.
  bool auxiliary = false;   // An alpha plane.
  bool forceIntra = false;  // Its slices are I slices, whatever its frame type.
  int qp = 0;
  uint8_t eventFlags = 0;
  int useCount = 0;  // Pictures in the coders' hands that are this one or predict from it.
  OrcRcQpModState qpModulation;
};

struct OrcEncoderPicture : OrcAnalysedPicture, OrcEncoderPictureState {
  explicit OrcEncoderPicture(OrcSimd simd = OrcSimd::kSse2) : simd(simd) {}

  [[nodiscard]] OrcStatus OrcPicCreate(int width, int height) override;
  void OrcPicResetState() override;

  bool IsHeld() const { return OrcPicture::IsHeld() || useCount > 0; }
  OrcSliceType Type() const { return SliceTypeOf(sliceType); }

  OrcSimd simd;  // The kernels that build and read its reference planes.
  OrcRefPlanes refPlanes;
  OrcBuffer<OrcMbFastMotion> fastMotion;  // One for each macroblock, written by the fast path.
  OrcPictureProgress progress;
};

// The lists of the picture being coded, cut to the active entries: `count` is num_ref_idx_active, or 0 for a list that
// the picture does not use.
struct OrcEncRefLists : OrcRefListSet {
  // Null beyond the active entries.
  OrcEncoderPicture* Picture(int listIndex, int refIdx) const {
    return refIdx < count[listIndex] ? static_cast<OrcEncoderPicture*>(list[listIndex][refIdx].picture) : nullptr;
  }

  // A picture that is in both lists is visited twice.
  template <class Visit>
  void ForEachPicture(Visit visit) const {
    for (int listIndex = 0; listIndex < 2; ++listIndex) {
      for (int refIdx = 0; refIdx < count[listIndex]; ++refIdx) visit(*Picture(listIndex, refIdx));
    }
  }
};

}  // namespace orcane
