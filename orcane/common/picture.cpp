#include "orcane/common/picture.h"

namespace orcane {

OrcStatus OrcPicture::Create(int width, int height) {
  ORC_TRY(planes.Create(width, height));
  return motion.Allocate(planes.MbWidth(), planes.MbHeight());
}

void OrcPicture::ResetState() {
  static_cast<OrcPictureState&>(*this) = {};
  motion.Reset();
  inUse = false;
}

}  // namespace orcane
