/*
 * Creates and resets an encoder picture, in both cases running the base class's step before its
 * own.
 */
#include "orcane/encoder/encoder_picture.h"

namespace orcane {

OrcStatus OrcEncoderPicture::OrcPicCreate(int width, int height) {
  ORC_TRY(OrcAnalysedPicture::OrcPicCreate(width, height));
  ORC_TRY(fastMotion.Allocate(planes.MbCount()));
  OrcSubpelRefAttach(refPlanes, {planes.luma, planes.chroma, planes.alignedWidth, planes.alignedHeight}, simd);
  return OrcOk;
}

void OrcEncoderPicture::OrcPicResetState() {
  OrcAnalysedPicture::OrcPicResetState();
  // Assigns only the OrcEncoderPictureState base, leaving members outside it untouched.
  static_cast<OrcEncoderPictureState&>(*this) = {};
  OrcSubpelPlanesReset(refPlanes);
  progress.Publish(0);
}

}  // namespace orcane
