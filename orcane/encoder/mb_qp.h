// The QP of single macroblocks: finer where the picture is flat, coarser where texture hides the error.

#pragma once

#include "orcane/encoder/encoder_picture.h"

namespace orcane {

// Moves `qp` by four steps for each `mean` by which `value` differs from it, at most by a quarter; all times
// `strength`. Without a mean it stays.
int OrcEncQpRamp(int qp, int mean, int value, float strength);

// Around the picture's QP, 0..51.
int OrcEncMbQp(const OrcEncoderPicture& picture, int mbAddress);

// The same as near as mb_qp_delta or slice_qp_delta can get from `previousQp`.
int OrcEncMbQpClamped(const OrcEncoderPicture& picture, int mbAddress, int previousQp);

}  // namespace orcane
