/*
 * Allocates a picture's planes and motion storage, and resets its state between uses while leaving
 * the planes allocated.
 */
#include "orcane/common/picture.h"

namespace orcane {

OrcStatus OrcPicture::OrcPicCreate(int width, int height) {
  ORC_TRY(planes.OrcPicPlanesCreate(width, height));
  return motion.Allocate(planes.MbWidth(), planes.MbHeight());
}

void OrcPicture::OrcPicResetState() {
  static_cast<OrcPictureState&>(*this) = {};
  motion.Reset();
  inUse = false;
}

}  // namespace orcane
