/*
 * Turns dequantised coefficients into residuals and adds them, clipped, to the prediction already
 * in the destination, one sample at a time. The block kernels go through Transform, while the DC
 * kernels skip it and spread one rounded value over each 4x4 block. The two functions at the end
 * compute DC values from DC levels, in the raster order in which the DC kernels read them.
 */
#include "orcane/common/dsp/inverse_transform.h"

#include <algorithm>
#include <climits>

#include "orcane/common/arithmetic.h"
#include "orcane/common/level_scale.h"

namespace orcane {
namespace {

// Wraps as a vector lane does, so that damaged streams give the same picture with either set of kernels.
struct Word {
  int16_t value;

  // Operands widen to int and the result is cut back after each operation, so 32767 + 1 gives
  // -32768.
  static constexpr Word Of(int number) { return {static_cast<int16_t>(number)}; }
  friend constexpr Word operator+(Word a, Word b) { return Of(a.value + b.value); }
  friend constexpr Word operator-(Word a, Word b) { return Of(a.value - b.value); }
  friend constexpr Word operator>>(Word a, int bits) { return Of(a.value >> bits); }
};

// (x + 32) >> 6, saturated as a vector lane's sum is: 511 in place of 512 lifts any prediction to 255 all the same,
// and the residuals that the encoder measures stay those of the SSE2 kernels.
int OrcXformRoundShift6(Word transformed) { return std::min(transformed.value + 32, INT16_MAX) >> 6; }

void AddResidual(uint8_t& sample, int residual) { sample = ClipPixel(sample + residual); }

// The residuals of a block, by column.
template <int N>
void Transform(const int16_t* coefs, int (&residuals)[N][N]) {
  Word columns[N][N];
  for (int y = 0; y < N; ++y) {
    Word row[N];
    // Coefficients lie column by column, so row y is gathered with a stride of N. The horizontal
    // pass comes first, as in the SSE2 kernels: the butterfly's shifts drop bits, so the other
    // order could round differently.
    for (int x = 0; x < N; ++x) row[x] = {coefs[N * x + y]};
    OrcInverseButterfly(row);
    for (int x = 0; x < N; ++x) columns[x][y] = row[x];
  }
  for (int x = 0; x < N; ++x) {
    OrcInverseButterfly(columns[x]);
    for (int y = 0; y < N; ++y) residuals[x][y] = OrcXformRoundShift6(columns[x][y]);
  }
}

// `kStep` is 2 for one component of interleaved chroma.
template <int N, int kStep = 1>
void AddBlock(Block<uint8_t> dst, const int16_t* coefs) {
  int residuals[N][N];
  Transform<N>(coefs, residuals);
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) AddResidual(dst(kStep * x, y), residuals[x][y]);
}

template <int N>
uint32_t AddMeasured(Block<uint8_t> dst, const int16_t* coefs, Block<const uint8_t> source) {
  int residuals[N][N];
  Transform<N>(coefs, residuals);
  uint32_t sum = 0;
  for (int x = 0; x < N; ++x) {
    for (int y = 0; y < N; ++y) {
      // Taken before AddResidual overwrites the prediction. Cut to 16 bits, the difference has a
      // square of at most 2^30, which fits an int.
      const int difference = Word::Of(source(x, y) - dst(x, y) - residuals[x][y]).value;
      sum += static_cast<uint32_t>(difference * difference);
      AddResidual(dst(x, y), residuals[x][y]);
    }
  }
  return sum;
}

void Add4x4Pair(Block<uint8_t> dst, const int16_t* coefs) {
  AddBlock<4>(dst, coefs);
  AddBlock<4>(dst.At(4, 0), coefs + 16);
}

void Add16x16Dc(Block<uint8_t> dst, const int16_t* dc) {
  // The pixel at x = 9, y = 5 takes dc[4 + 2], the third block of the second row.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) AddResidual(dst(x, y), OrcXformRoundShift6({dc[(y & ~3) + x / 4]}));
}

void AddChroma(Block<uint8_t> dst, const int16_t* coefs) {
  // Block 6 is the lower left one of Cr: it starts at byte 1 of row 4 and writes every second
  // byte.
  for (int block = 0; block < 8; ++block)
    AddBlock<4, 2>(dst.At(8 * (block & 1) + (block >> 2), 2 * (block & 2)), coefs + 16 * block);
}

void AddChromaDc(Block<uint8_t> dst, const int16_t* dc) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) AddResidual(dst(x, y), OrcXformRoundShift6({dc[4 * (x & 1) + 2 * (y / 4) + x / 8]}));
}

}  // namespace

constinit const OrcInverseTransformKernels kOrcInverseTransformKernelsPortable = {
    AddBlock<4>, Add4x4Pair, AddBlock<8>, Add16x16Dc, AddChroma, AddChromaDc, AddMeasured<4>, AddMeasured<8>};

void OrcXformDcHadamard4x4Scaled(const int16_t levels[16], int levelScale, int qp, int16_t dc[16]) {
  int rows[4][4];
  for (int x = 0; x < 4; ++x) {
    int column[4] = {levels[4 * x], levels[4 * x + 1], levels[4 * x + 2], levels[4 * x + 3]};
    OrcHadamardButterfly(column);
    for (int y = 0; y < 4; ++y) rows[y][x] = column[y];
  }
  for (int y = 0; y < 4; ++y) {
    OrcHadamardButterfly(rows[y]);
    for (int x = 0; x < 4; ++x) dc[4 * y + x] = OrcDequantise<6>(rows[y][x], levelScale, qp / 6);
  }
}

void OrcXformChromaDcInv2x2(const int16_t levels[4], int levelScale, int qp, int16_t dc[4]) {
  const int sumAbove = levels[0] + levels[1], differenceAbove = levels[0] - levels[1];
  const int sumBelow = levels[2] + levels[3], differenceBelow = levels[2] - levels[3];
  const int f[4] = {sumAbove + sumBelow, differenceAbove + differenceBelow, sumAbove - sumBelow,
                    differenceAbove - differenceBelow};
  // Unsigned, so the product wraps without undefined behaviour. The zeros that >> 5 shifts in lie
  // above the 16 bits kept: f = -1 with scale 160 gives 0x07FFFFFB, which is cut to -5.
  const uint32_t scale = levelScale << (qp / 6);
  for (int i = 0; i < 4; ++i) dc[i] = static_cast<int16_t>((f[i] * scale) >> 5);
}

}  // namespace orcane
