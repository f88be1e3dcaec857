/*
 * Allocates a picture with its analysis buffers, resets it for reuse and copies a decided coding
 * type into its records.
 */
#include "orcane/encoder/preanalysis/analysed_picture.h"

namespace orcane {

OrcStatus OrcAnalysedPicture::OrcPicCreate(int width, int height) {
  // The base comes first, because the sizes below are read from its planes.
  ORC_TRY(OrcPicture::OrcPicCreate(width, height));
  ORC_TRY(OrcPreMbStatsCreate(preMbStats, planes.MbHeight(), planes.MbWidth()));
  ORC_TRY(OrcMbTextureCreate(mbTexture, planes.MbHeight(), planes.MbWidth()));
  ORC_TRY(OrcPreMbMapSetCreate(mbMapSet, planes.MbHeight(), planes.MbWidth()));
  return OrcMbAnalysisMapCreate(mbAnalysisMap, width, height);
}

void OrcAnalysedPicture::OrcPicResetState() {
  OrcPicture::OrcPicResetState();
  // Assigning through each base resets that part alone and leaves the analysis buffers allocated.
  static_cast<OrcPictureInput&>(*this) = {};
  static_cast<OrcPictureVerdict&>(*this) = {};
  preMbStats.maskScale_ = 1.0f;
}

void OrcAnalysedPicture::ApplyCodingType(const OrcPicCodingType& type) {
  static_cast<OrcPicCodingType&>(*this) = type;
  sliceType = OrcFrameTypeSliceType(type.frameType);
  isIdr = type.gopIdr;
}

}  // namespace orcane
