// The steps from a TM5 quantiser to an H.264 QP, which both controllers take.
#pragma once

#include <cstdint>

#include "orcane/encoder/ratecontrol/tm5_state.h"

namespace orcane {

// The MPEG-2 quantiser scale of a QP; that of 51 for any above it.
double OrcRcTm5Qscale(int qp);

// The QP nearest to the modulated quantiser `Mq`, at most two steps from that of the last picture of its kind.
int OrcRcTm5QpFromQr(const OrcRcTm5Params& params, OrcRcPictureKind kind, double Mq, int prevcodqp);

// Keeps `origQp` within a share of `refQp` around it. A `refQp` of 0 is none.
int OrcRcTm5ClipQpStep(int origQp, int refQp, float ratio);

// The class, 0..17, of a picture's meanMinVar4x4. With enough `motion` a flat picture counts as a textured one; the
// controllers measure none.
int OrcRcTm5StatClass(double meanMinVar4x4, double motion = 0);

// The indices, both 0..8, of the controllers' tables.
struct OrcRcTm5Classes {
  int rate;     // By bits per pixel.
  int texture;  // Half the statistic class.

  int QpCap() const { return 55 - rate + texture; }
};

OrcRcTm5Classes OrcRcTm5RateClasses(const OrcRcTm5& controller);

// The QP at which an I picture of this texture is expected to meet its target.
int OrcRcTm5ModelQp(const OrcRcTm5& controller);

// The most by which a B picture's QP may exceed that of its references.
int OrcRcTm5BIncrement(OrcRcTm5Classes classes);

struct OrcRcTm5ActivitySums {
  double activity = 0;    // One more than a macroblock's smallest 8x8 variance,
  double normalised = 0;  // and that brought into 0.5..2 around the mean of the last picture.
  double minVar4x4 = 0;   // The smallest variance of its first fifteen 4x4 blocks.
};

// Over the macroblocks first..end - 1.
OrcRcTm5ActivitySums OrcRcTm5PicMeasuresRange(const OrcRcPicture& picture, int first, int end, double lastMean,
                                              OrcSimd simd);

// TM5's spatial activity: sets picnormact and meanMinVar4x4 of the picture in hand, and actSum.
void OrcRcTm5PicMeasures(OrcRcTm5& controller, const OrcRcPicture& picture);

}  // namespace orcane
