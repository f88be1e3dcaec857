// One coded macroblock: the syntax elements that the mode decision chooses and the macroblock writer writes.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/mb_record.h"
#include "orcane/encoder/residual/levels.h"

namespace orcane {

// The types within a class that mb_record.h and partition.h leave unnamed.
inline constexpr int kOrcP16x16 = 0, kOrcP16x8 = 1, kOrcP8x16 = 2;
inline constexpr int kOrcBL016x16 = 1, kOrcBL116x16 = 2, kOrcBBi16x16 = 3;

// The writer reads only what the class and type call for, so nothing needs clearing between macroblocks.
struct OrcMbSyntax {
  OrcMbClass mbClass = OrcMbClass::kIntra;
  uint8_t mbTypeInClass = kOrcINxN;  // for Intra_16x16 see OrcMbSetI16Type
  // An inter macroblock with luma levels may set it only where the syntax has room for it.
  bool transform_size_8x8_flag = false;
  uint8_t qp = 0;          // QP_Y as a decoder derives it. The writer does not read it.
  int8_t mb_qp_delta = 0;  // -26..25; not written when HasQpDelta() is false.

  // Intra prediction. By luma4x4BlkIdx; of an 8x8 block the first entry is read.
  uint8_t intra_chroma_pred_mode = 0;
  std::array<uint8_t, 16> intraModes{};
  std::array<uint8_t, 16> predictedIntraModes{};

  // Inter prediction, indexed as in H.264 7.3.5.1 and 7.3.5.2.
  std::array<uint8_t, 4> subMbType{};  // sub_mb_type[mbPartIdx]
  uint8_t refIdx[2][4] = {};           // [list][mbPartIdx]
  OrcMv mvd[2][4][4] = {};             // [list][mbPartIdx][subMbPartIdx]

  // With the two halves of coded_block_pattern. Under CABAC every 8x8 transform block in the pattern holds a level.
  OrcLumaLevels luma{};
  OrcChromaLevels chroma{};

  bool IsSkipped() const { return mbClass == OrcMbClass::kPSkip || mbClass == OrcMbClass::kBSkip; }
  bool IsIntra() const { return mbClass == OrcMbClass::kIntra; }
  bool IsIntraNxN() const { return IsIntra() && mbTypeInClass == kOrcINxN; }
  bool IsIntra16x16() const { return IsIntra() && mbTypeInClass != kOrcINxN && mbTypeInClass != kOrcIPcm; }
  bool IsDirect16x16() const { return mbClass == OrcMbClass::kB && mbTypeInClass == kOrcBDirect16x16; }
  int CodedBlockPattern() const { return 16 * chroma.pattern + luma.pattern; }
  bool HasQpDelta() const { return !IsSkipped() && (IsIntra16x16() || CodedBlockPattern() != 0); }
};

// Makes the macroblock Intra_16x16 with this prediction mode. Its type also holds the patterns, so set those first.
inline void OrcMbSetI16Type(OrcMbSyntax& mb, int predictionMode) {
  mb.mbClass = OrcMbClass::kIntra;
  mb.mbTypeInClass = static_cast<uint8_t>(OrcIntra16x16Type(predictionMode, mb.luma.pattern, mb.chroma.pattern));
  mb.transform_size_8x8_flag = false;
}

}  // namespace orcane
