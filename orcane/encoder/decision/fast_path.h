// The fast macroblock decision. A skip is judged by its quantised residual, everything else by SATD, and only the
// winner is coded.
#pragma once

#include <array>

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

// The weight of a bit against SATD, by QP: 2^((QP - 12) / 6), rounded, and at least 1.
inline constexpr std::array<uint8_t, 52> kFastLambda = {
    1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,
    5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};

// For the macroblock that the context stands at.
const OrcMbSyntax& OrcMdEncodeMbFast(OrcMbEncContext& ctx, int qp);

}  // namespace orcane
