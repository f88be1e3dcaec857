// The probability model of CABAC (H.264 9.3.1.1 and 9.3.3.2) and the numbering of its contexts.

#pragma once

#include <array>
#include <cstdint>

namespace orcane {

// 2 * pStateIdx + valMPS. Not a character type, so that storing one does not make the compiler reload other data.
enum OrcCabacState : uint8_t {};

// The highest index in use is 459: the last-coefficient flags of 8x8 blocks in field macroblocks
// start at 451 and have increments 0 to 8.
inline constexpr int kOrcCabacContextCount = 460;
using OrcCabacContexts = std::array<OrcCabacState, kOrcCabacContextCount>;

// The states at the start of a slice. `cabacInitIdc` (0..2) is not looked at for I slices; `sliceQp` is 0..51.
void OrcCabacInitContexts(bool intraSlice, int cabacInitIdc, int sliceQp, OrcCabacContexts& contexts);

// Table 9-44: [pStateIdx][qCodIRangeIdx].
inline constexpr uint8_t kOrcCabacRangeLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};

// Table 9-45 on whole states, the change of valMPS included: [0] after the most probable symbol, [1] after the other.
inline constexpr uint8_t kOrcCabacNextState[2][128] = {
    {2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,
     24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,
     46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,
     68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,
     90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
     112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 124, 125, 126, 127},
    {1,  0,  0,  1,  2,  3,  4,  5,  4,  5,  8,  9,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,  19, 18, 19,
     22, 23, 22, 23, 24, 25, 26, 27, 26, 27, 30, 31, 30, 31, 32, 33, 32, 33, 36, 37, 36, 37, 38,  39, 38, 39,
     42, 43, 42, 43, 44, 45, 44, 45, 46, 47, 48, 49, 48, 49, 50, 51, 52, 53, 52, 53, 54, 55, 54,  55, 56, 57,
     58, 59, 58, 59, 60, 61, 60, 61, 60, 61, 62, 63, 64, 65, 64, 65, 66, 67, 66, 67, 66, 67, 68,  69, 68, 69,
     70, 71, 70, 71, 70, 71, 72, 73, 72, 73, 72, 73, 74, 75, 74, 75, 74, 75, 76, 77, 76, 77, 126, 127}};

// ctxIdxOffset (Table 9-34).
inline constexpr int kOrcCtxMbTypeI = 3;
// Three contexts, 11 to 13, chosen by how many of the left and upper neighbours are available and
// not skipped.
inline constexpr int kOrcCtxMbSkipP = 11;
// Increments run from 0 to 3, so the highest, 17, is also the first context of the intra suffix
// below. The two share one adapting state; giving them separate ones would break decoding.
inline constexpr int kOrcCtxMbTypeP = 14;
// Used for the intra type that follows the prefix in P slices.
inline constexpr int kOrcCtxMbTypePIntra = 17;
inline constexpr int kOrcCtxSubMbTypeP = 21;
inline constexpr int kOrcCtxMbSkipB = 24;
// Increments reach 5, so context 32 is shared with the intra suffix in the same way as 17 is in P
// slices.
inline constexpr int kOrcCtxMbTypeB = 27;
inline constexpr int kOrcCtxMbTypeBIntra = 32;
inline constexpr int kOrcCtxSubMbTypeB = 36;
// Horizontal component first, then vertical, with seven contexts each: 40 to 46 and 47 to 53.
inline constexpr int kOrcCtxMvd[2] = {40, 47};
inline constexpr int kOrcCtxRefIdx = 54;
// The first bin depends on the previous macroblock in decoding order, not on the spatial
// neighbours.
inline constexpr int kOrcCtxQpDelta = 60;
inline constexpr int kOrcCtxChromaPredMode = 64;
inline constexpr int kOrcCtxPrevIntraPredMode = 68;
// One context serves all three bins of the mode.
inline constexpr int kOrcCtxRemIntraPredMode = 69;
inline constexpr int kOrcCtxMbField = 70;
inline constexpr int kOrcCtxCbpLuma = 73;
// Eight contexts: the first bin uses increments 0 to 3, the second 4 to 7.
inline constexpr int kOrcCtxCbpChroma = 77;
// Three contexts, 399 to 401, directly before the 8x8 significance flags at 402.
inline constexpr int kOrcCtxTransform8x8 = 399;

// ctxBlockCat (Table 9-42).
enum OrcBlockCategory : uint8_t { kOrcLumaDc, kOrcLumaAc, kOrcLuma4x4, kOrcChromaDc, kOrcChromaAc, kOrcLuma8x8 };

// ctxIdxOffset + ctxIdxBlockCatOffset of a category's syntax elements. The pairs are for frame and field macroblocks.
struct OrcBlockContexts {
  // The AC categories have 15 because their DC coefficient is coded in a block of its own.
  uint16_t maxNumCoeff;
  // The 0 stored for 8x8 blocks is a filler, not a context to code with.
  uint16_t codedBlockFlag;  // 8x8 blocks have none in 4:2:0
  // Index 0 is for frame macroblocks and 1 for field macroblocks; `last` follows the same order,
  // while `level` is common to both.
  uint16_t significant[2];
  uint16_t last[2];
  uint16_t level;
};

// Indexed by OrcBlockCategory, so the rows must keep the enum's order. Neighbouring ranges touch:
// a category takes one significance context per coefficient except the last, so luma DC covers 105
// to 119 and luma AC starts at 120. For 8x8 blocks, positions share contexts through the increment
// tables below: 15 from 402 lead up to 417, and 9 from there to 426.
inline constexpr OrcBlockContexts kOrcBlockContexts[6] = {
    {16, 85, {105, 277}, {166, 338}, 227},  {15, 89, {120, 292}, {181, 353}, 237},
    {16, 93, {134, 306}, {195, 367}, 247},  {4, 97, {149, 321}, {210, 382}, 257},
    {15, 101, {152, 324}, {213, 385}, 266}, {64, 0, {402, 436}, {417, 451}, 426}};

// Table 9-43: ctxIdxInc by scan position in an 8x8 block; significant_coeff_flag for frame and field macroblocks.
inline constexpr uint8_t kOrcSignificantInc8x8[2][63] = {
    {0, 1, 2,  3,  4,  5,  5, 4, 4, 3, 3,  4,  4, 4, 5, 5,  4,  4,  4,  4, 3, 3,  6,  7, 7,  7,  8,  9,  10, 9,  8, 7,
     7, 6, 11, 12, 13, 11, 6, 7, 8, 9, 14, 10, 9, 8, 6, 11, 12, 13, 11, 6, 9, 14, 10, 9, 11, 12, 13, 11, 14, 10, 12},
    {0,  1,  1,  2,  2,  3,  3,  4,  5,  6,  7,  7,  7, 8,  4,  5,  6,  9,  10, 10, 8,
     11, 12, 11, 9,  9,  10, 10, 8,  11, 12, 11, 9,  9, 10, 10, 8,  11, 12, 11, 9,  9,
     10, 10, 8,  13, 13, 9,  9,  10, 10, 8,  13, 13, 9, 9,  10, 10, 14, 14, 14, 14, 14}};
// Serves frame and field macroblocks alike. There are 63 entries for 64 coefficients, because the
// last scan position has no flag: if it is reached, its coefficient is inferred to be present.
inline constexpr uint8_t kOrcLastInc8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                               2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                               4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};

}  // namespace orcane
