#include "orcane/common/picture.h"

namespace orcane {

OrcStatus OrcPicture::Create(int width, int height) { return planes.Create(width, height); }

void OrcPicture::ResetState() {
  static_cast<OrcPictureState&>(*this) = {};
  inUse = false;
}

}  // namespace orcane
