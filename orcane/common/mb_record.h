// What is known of one macroblock: the syntax that its neighbours' contexts and predictions depend on.

#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "orcane/common/motion_grid.h"
#include "orcane/common/partition.h"

namespace orcane {

enum class OrcMbClass : uint8_t { kIntra = 0, kP = 2, kB = 3, kPSkip = 4, kBSkip = 5, kUnavailable = 6 };

// Types within the intra class (H.264 Table 7-11); those between the two are Intra_16x16.
inline constexpr int kOrcINxN = 0;
inline constexpr int kOrcIPcm = 25;

constexpr int OrcIntra16x16Type(int predMode, int cbpLuma, int cbpChroma) {
  return 1 + predMode + 4 * cbpChroma + (cbpLuma ? 12 : 0);
}
// Intra16x16PredMode by the type; I_NxN and I_PCM have none and read 0.
inline constexpr std::array<uint8_t, kOrcIPcm + 1> OrcIntra16x16ModeTable = [] {
  std::array<uint8_t, kOrcIPcm + 1> table{};
  for (int type = kOrcINxN + 1; type < kOrcIPcm; ++type) table[type] = static_cast<uint8_t>((type - 1) % 4);
  return table;
}();

// The mb_type at which the intra types begin in P and B slices.
inline constexpr int kOrcFirstIntraTypeP = 5;
inline constexpr int kOrcFirstIntraTypeB = 23;

// Per-block data lies in a grid of cells, eight to a row, that has room for a border of the neighbours' values.
// For every block the one to the left is cell - 1 and the one above is cell - kOrcCellRow:
//
//     .  a  a  .  a  a  a  a        Y   luma
//     l  Cb Cb l  Y  Y  Y  Y        Cb  chroma AC
//     l  Cb Cb l  Y  Y  Y  Y        D   the DC blocks of Y, Cb and Cr
//     .  a  a  l  Y  Y  Y  Y        l   from the macroblock to the left
//     l  Cr Cr l  Y  Y  Y  Y        a   from the macroblock above
//     l  Cr Cr .  .  .  .  .
//     .  a  .  a  .  a  .  .
//     l  D  l  D  l  D  .  .
inline constexpr int kOrcCellRow = 8;
constexpr int OrcLumaCell(int x, int y) { return 12 + x + kOrcCellRow * y; }
constexpr int OrcChromaCell(int component, int x, int y) { return 9 + x + kOrcCellRow * (3 * component + y); }
constexpr int OrcDcCell(int plane) { return 57 + 2 * plane; }

// By luma4x4BlkIdx, and by 4 * component + chroma4x4BlkIdx.
inline constexpr uint8_t kOrcLumaCells[16] = {12, 13, 20, 21, 14, 15, 22, 23, 28, 29, 36, 37, 30, 31, 38, 39};
inline constexpr uint8_t kOrcChromaCells[8] = {9, 10, 17, 18, 33, 34, 41, 42};

constexpr uint64_t OrcCellBit(int cell) { return uint64_t{1} << cell; }

// The bits of the 2x2 cells that begin at `cell`: an 8x8 luma block, or the AC blocks of one chroma component.
constexpr uint64_t OrcCellSquare(int cell) { return uint64_t{0x303} << cell; }

// The magnitudes of a motion vector difference, limited to what the contexts can tell apart.
struct OrcAbsMvd {
  uint8_t component[2];

  static OrcAbsMvd Of(int x, int y) {
    return {{static_cast<uint8_t>(std::min(std::abs(x), 127)), static_cast<uint8_t>(std::min(std::abs(y), 127))}};
  }
};

// What only the CABAC contexts of the macroblocks that follow read.
struct OrcCabacMbInfo {
  uint8_t intra_chroma_pred_mode = 0;
  OrcAbsMvd mvd[2][16] = {};  // [list][4 * y + x]

  void SetMvd(int list, OrcPartition part, OrcMv difference) {
    OrcFillPartition(mvd[list], part, OrcAbsMvd::Of(difference.x, difference.y));
  }
};

// As constructed it is an Intra_4x4 macroblock with nothing coded.
struct alignas(16) OrcMbRecord {
  OrcMbClass mbClass = OrcMbClass::kIntra;
  uint8_t mbTypeInClass = 0;  // 0 for skipped macroblocks
  bool transform_size_8x8_flag = false;
  bool mb_field_decoding_flag = false;  // MBAFF frames only
  uint8_t cbpLuma = 0;
  uint8_t cbpChroma = 0;
  uint8_t directQuadrants = 0;  // one bit each; 15 for B_Skip and B_Direct_16x16

  // One bit per cell: the block has coefficients. An 8x8 block sets all four of its cells. The deblocking filter
  // reads the luma bits, so they are kept under CAVLC too.
  uint64_t codedBlockFlags = 0;

  const OrcPartMotion* motion = nullptr;  // in the picture's store; only read once the macroblock is a neighbour

  uint8_t totalCoeff[48] = {};  // by cell; CAVLC only
  int8_t intraModes[40] = {};   // by cell; I_NxN only. An 8x8 block's mode is in all four of its cells.

  // Last, so that the fields that every macroblock reads share the first cache lines.
  OrcCabacMbInfo cabacInfo;

  bool IsAvailable() const { return mbClass != OrcMbClass::kUnavailable; }
  bool IsIntra() const { return mbClass == OrcMbClass::kIntra; }
  bool IsSkipped() const { return mbClass == OrcMbClass::kPSkip || mbClass == OrcMbClass::kBSkip; }
  bool IsIntraNxN() const { return IsIntra() && mbTypeInClass == kOrcINxN; }
  bool IsPcm() const { return IsIntra() && mbTypeInClass == kOrcIPcm; }
  bool IsIntra16x16() const { return IsIntra() && mbTypeInClass != kOrcINxN && mbTypeInClass != kOrcIPcm; }

  void SetIntra8x8Mode(int cell, int mode) {
    for (int offset : {0, 1, kOrcCellRow, kOrcCellRow + 1}) intraModes[cell + offset] = static_cast<int8_t>(mode);
  }

  // To its neighbours an I_PCM macroblock looks as if every coefficient were coded.
  void SetPcm() {
    mbClass = OrcMbClass::kIntra;
    mbTypeInClass = kOrcIPcm;
    cbpLuma = 15;
    cbpChroma = 2;
    codedBlockFlags = ~uint64_t{0};
    OrcMbSetPcmCounts();
  }

  // An I_PCM macroblock counts 16 coefficients in every block, for nC of the blocks beside it.
  void OrcMbSetPcmCounts() { std::fill_n(totalCoeff, sizeof totalCoeff, 16); }
};

// Bit 4 * y + x: the luma block at (x, y) lies in a transform block with coefficients.
inline uint16_t OrcMbCoefMask(const OrcMbRecord& mb) {
  const uint32_t rows = static_cast<uint32_t>(mb.codedBlockFlags >> OrcLumaCell(0, 0)) & 0x0f0f0f0f;
  const uint32_t pairs = (rows | rows >> 4) & 0x00ff00ff;
  return static_cast<uint16_t>(pairs | pairs >> 8);
}

// The same as assigning `OrcMbRecord{}`, for which compilers pick a string instruction that is slow to start.
inline void OrcMbResetRecord(OrcMbRecord& mb) {
  for (size_t i = 0; i < sizeof mb; i += 16) std::memset(reinterpret_cast<char*>(&mb) + i, 0, 16);
}

}  // namespace orcane
