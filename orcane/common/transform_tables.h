// Scans, chroma QP and scaling factors (H.264 8.5).
//
// Coefficient blocks are column-major everywhere in the library: the coefficient of column x and row y of an NxN
// block is element N * x + y. The first pass of a transform then runs across vector registers without a transpose.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/arithmetic.h"

namespace orcane {

inline constexpr int kOrcMaxQp = 51;

// Tables 8-13 and 8-14: the coefficient index at each scan position. [0] is the zig-zag scan, [1] the field scan.
inline constexpr uint8_t kOrcScan4x4[2][16] = {{0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15},
                                               {0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
inline constexpr uint8_t kOrcScan8x8[2][64] = {
    {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
     13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
     51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63},
    {0,  1,  2,  8,  9,  3,  4,  10, 16, 11, 5,  6,  7,  12, 17, 24, 18, 13, 14, 15, 19, 25,
     32, 26, 20, 21, 22, 23, 27, 33, 40, 34, 28, 29, 30, 31, 35, 41, 48, 42, 36, 37, 38, 39,
     43, 49, 50, 44, 45, 46, 47, 51, 56, 57, 52, 53, 54, 55, 58, 59, 60, 61, 62, 63}};

// Table 8-15.
inline constexpr uint8_t OrcChromaQpTable[kOrcMaxQp + 1] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

constexpr int OrcQuantChromaQp(int qp, int offset) { return OrcChromaQpTable[Clip3(0, kOrcMaxQp, qp + offset)]; }

// The matrices v of 8.5.9, by QP % 6 and position class.
inline constexpr uint8_t OrcDequant4x4Table[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16},
                                                     {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
inline constexpr uint8_t OrcDequant8x8Table[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                                     {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                                     {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

// The column of v that applies to a coefficient index.
constexpr int OrcPositionClass4x4(int index) {
  const int x = index >> 2 & 1, y = index & 1;
  return x == y ? x : 2;
}

// normAdjust4x4 for each coefficient index, by QP % 6.
inline constexpr auto OrcLevelScale4x4Table = [] {
  std::array<std::array<uint8_t, 16>, 6> table = {};
  for (int m = 0; m < 6; ++m)
    for (int i = 0; i < 16; ++i) table[m][i] = OrcDequant4x4Table[m][OrcPositionClass4x4(i)];
  return table;
}();

constexpr int OrcPositionClass8x8(int index) {
  constexpr uint8_t kClasses[4][4] = {{0, 3, 4, 3}, {3, 1, 5, 1}, {4, 5, 2, 5}, {3, 1, 5, 1}};
  return kClasses[index >> 3 & 3][index & 3];
}

}  // namespace orcane
