// The SSE2 forms of the smoothing's row kernels. The row filter runs the portable ones: its mean is the finer, and no
// table chooses these. Every kernel reads and writes columns 0 .. width - 1 of its rows and nothing beyond.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "orcane/common/block.h"

namespace orcane {

// The rows above, at and below the one worked on.
template <class T>
using OrcPreRowTriple = std::array<const T*, 3>;

// 16384 / (8 + g), rounded down, for the eight gradient sums g: (16384 - (8 + g) / 2) / (8 + g) rounded to nearest in
// single precision. Exact for every g below 16376, far past the 1530 that a Sobel sum reaches; at 16376 the quotient
// is exactly 1/2, which rounds to 0.
__m128i OrcPreReciprocal16384_SSE2(__m128i gradients);

// The weights of row 0 of `source` by the Sobel gradient of rows -1 .. 1, as the portable kernel gives them. The row
// is at least 3 wide.
void OrcPreGradientWeightRow_SSE2(Block<const uint8_t> source, uint16_t* weights, int width);

// Sets width / 8 groups of eight weights to `strength`: the columns past the last whole group keep their values.
void OrcPreWeightRowFill_SSE2(uint16_t strength, uint16_t* weights, int width);

// The coarse mean of one row, with weights of at most 2048: each product of a weight and a sample scaled by 128 keeps
// its upper 16 bits, the centre weighs 3 x 5461 (65536 / 12) less the weights of its window, and the sum is scaled by
// 1/32. With the same weights it moves a sample about twice as far towards its neighbours as the portable mean.
void OrcPreWeightedMeanRow_SSE2(OrcPreRowTriple<uint16_t> weights, OrcPreRowTriple<uint8_t> source, uint8_t* row,
                                int width);

// The planes of one pass, each `width` x `height` (both at least 3): the weights of rows 1 .. height - 2, the samples
// that the pass reads and those that it writes, in another plane.
struct OrcPreSmoothPass {
  Block<const uint16_t> weights;
  Block<const uint8_t> source;
  Block<uint8_t> destination;
  int width = 0;
  int height = 0;
};

// The mean of row 1 .. height - 2, and of the edge row beside it where there is one. The edge rows take the weights of
// their neighbours and stand in for the rows beyond the plane.
void OrcPreSmoothRowStep_SSE2(const OrcPreSmoothPass& pass, int row);

}  // namespace orcane
