// The second stage of decoding a slice: prediction, and the residual on top of it.

#pragma once

#include "orcane/common/dsp/intra_prediction.h"
#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/decoder/macroblock/motion_compensation.h"

namespace orcane {

// What a row worker reconstructs one slice's macroblocks with: the slice's pictures and references, and the kernels.
class OrcRowReconCtx {
 public:
  OrcRowReconCtx(const OrcSliceContext& slice, OrcSimd level)
      : slice_(slice),
        intra_(OrcIntraKernelsFor(level)),
        transforms_(OrcInverseTransformKernelsFor(level)),
        inter_(slice, level) {}

  // The row above has been reconstructed and not yet deblocked. Nothing that parsing let through can fail here.
  void Reconstruct(const OrcParsedRow& row);

 private:
  void ReconstructMb(const OrcRowMbRecord& mb);
  // The longest run that begins with the kCopy macroblock `first`, in a row that ends before `end`.
  OrcCopyRun CopyRunAt(const OrcRowMbRecord* first, const OrcRowMbRecord* end) const;

  // Each returns the end of the luma coefficients.
  const int16_t* OrcIntraRecon4x4Mb(const OrcRowMbRecord& mb, Block<uint8_t> luma) const;
  const int16_t* OrcIntraRecon8x8Mb(const OrcRowMbRecord& mb, Block<uint8_t> luma) const;
  const int16_t* OrcIntraRecon16x16(const OrcRowMbRecord& mb, Block<uint8_t> luma) const;
  const int16_t* OrcMbReconIntraLuma(const OrcRowMbRecord& mb, Block<uint8_t> luma) const;
  const int16_t* AddLumaResidual(const OrcRowMbRecord& mb, Block<uint8_t> luma) const;

  // The residual of an Intra_16x16 macroblock; the other intra macroblocks add theirs block by block as they predict.
  const int16_t* OrcXformRowIntra(const OrcRowMbRecord& mb, Block<uint8_t> luma) const;
  void OrcIntraReconChroma(const OrcRowMbRecord& mb, Block<uint8_t> chroma, const int16_t* coefs) const;
  void OrcXformRowChroma(const OrcRowMbRecord& mb, Block<uint8_t> chroma, const int16_t* coefs) const;

  // By the macroblock's prediction; a picture without chroma takes OrcMbReconIntraLuma for its intra macroblocks.
  void OrcMbReconInter(const OrcRowMbRecord& mb, const OrcSliceView& view, const OrcPlaneView& at);
  void OrcMbReconIntra(const OrcRowMbRecord& mb, const OrcPlaneView& at) const;
  void OrcMbReconPcm(const OrcRowMbRecord& mb, const OrcPlaneView& at) const;

  const OrcSliceContext& slice_;
  const OrcIntraKernels& intra_;
  const OrcInverseTransformKernels& transforms_;
  OrcMotionCompensation inter_;
};

}  // namespace orcane
