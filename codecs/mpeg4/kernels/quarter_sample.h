// Quarter-sample luma prediction (ISO/IEC 14496-2 7.6.2.2).

#pragma once

#include "codecs/mpeg4/kernels/kernels.h"

namespace kestrix::mpeg4 {

// A PredictFunction for fractions of 0..3; kSize is 8 or 16. The filter mirrors the square at its edges, so a
// macroblock is not predicted as its four blocks would be.
template <int kSize>
void MPEG4Core_PredictQpel(Area destination, const uint8_t* reference, Fraction fraction);

}  // namespace kestrix::mpeg4
