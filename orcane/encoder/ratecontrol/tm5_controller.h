// The two frame-level rate controllers after MPEG-2 Test Model 5: a budget for each group of pictures, a target for
// each picture from the complexities of the three kinds, and a virtual buffer per kind that gives the quantiser.
// Controller B also keeps to a coded picture buffer; controller A has rules of its own for continuous streams.
// Per picture, in coding order: OrcRcTm5PictureQp, then OrcEncRcUpdateTm5.
#pragma once

#include <cstdint>

#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "orcane/encoder/ratecontrol/rate_picture.h"
#include "orcane/encoder/ratecontrol/tm5_state.h"
#include "orcane/encoder/settings.h"

namespace orcane {

// Controller B for OrcRcMode::kTm5B, and controller A for any other mode.
void OrcRcTm5Init(OrcRcTm5& controller, const OrcEncoderSettings& settings);

// The picture's QP, 12..51. Without an active `buffer` controller B leaves out the rules that need one.
int OrcRcTm5PictureQp(OrcRcTm5& controller, const OrcRcPicture& picture, const OrcRcCpbModel* buffer);

// `qp` is what the picture was coded with in the end. Controller A goes on with the QP that it chose.
void OrcEncRcUpdateTm5(OrcRcTm5& controller, uint32_t bits, int qp);

}  // namespace orcane
