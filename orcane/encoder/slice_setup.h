// The header of each slice of a picture.

#pragma once

#include "orcane/common/slice_header.h"
#include "orcane/encoder/picture_job.h"

namespace orcane {

// With sliceQp, and with weightedPred where a weight is signalled. Weights that are estimated for the search alone
// have their flags clear.
OrcSliceHeader OrcEncSliceHeaderFill(const OrcEncStream& stream, const OrcEncPictureJob& job, int firstMb);

// direct_spatial_mv_pred_flag of a B picture.
inline bool OrcEncUsesSpatialDirect(const OrcEncoderSettings& settings, const OrcEncoderPicture& picture) {
  return picture.directModeOverride < 0 ? settings.directSpatial : picture.directModeOverride != 0;
}

// Whether the encoder filters the picture: some slice asks for it, and the settings do not spare themselves the work.
bool OrcEncDeblocksPicture(const OrcEncStream& stream, const OrcEncoderPicture& picture);

}  // namespace orcane
