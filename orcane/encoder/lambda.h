#pragma once

#include <cstdint>

namespace orcane {

// The weight of one bit against squared error in the mode decision, for a QP of 0..51. `count` is the pre-analysis'
// activity of the macroblock or picture: where there is any, a picture that is no reference spends fewer bits.
double OrcMdLambda(int qp, int count, bool nonReference);

// The weight of one bit against SAD that goes with it, in 16.16 fixed point.
uint32_t OrcMeLambda(double lambda);

}  // namespace orcane
