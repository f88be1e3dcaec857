// One coded macroblock: the syntax elements that the mode decision chooses and the macroblock writer writes.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/motion_vector.h"
#include "orcane/encoder/residual/levels.h"

namespace orcane {

// Which of H.264 Tables 7-11, 7-13 and 7-14 a macroblock's type comes from, or that it is skipped.
enum class OrcCodedClass : uint8_t { kIntra, kP, kB, kPSkip, kBSkip };

// Types within a class. Intra_16x16 takes 1..24, and the B types 4..21 have two partitions.
inline constexpr uint8_t kTypeINxN = 0, kTypeI16x16 = 1, kTypeIPcm = 25;
inline constexpr uint8_t kTypeP16x16 = 0, kTypeP16x8 = 1, kTypeP8x16 = 2, kTypeP8x8 = 3, kTypeP8x8Ref0 = 4;
inline constexpr uint8_t kTypeBDirect = 0, kTypeBL0 = 1, kTypeBL1 = 2, kTypeBBi = 3, kTypeB8x8 = 22;

// The writer reads only what the class and type call for, so nothing needs clearing between macroblocks.
struct OrcCodedMb {
  OrcCodedClass mbClass = OrcCodedClass::kIntra;
  uint8_t type = kTypeINxN;  // Of Intra_16x16 see OrcMbSetI16Type.
  // transform_size_8x8_flag. An inter macroblock with luma levels may set it only where the syntax has room for it.
  bool transform8x8 = false;
  uint8_t qp = 0;      // QP_Y as a decoder derives it. The writer does not read it.
  int8_t qpDelta = 0;  // mb_qp_delta, -26..25; not written when HasQpDelta() is false.

  // Intra prediction. By luma4x4BlkIdx; of an 8x8 block the first entry is read.
  uint8_t chromaPredMode = 0;
  std::array<uint8_t, 16> intraModes{};
  std::array<uint8_t, 16> predictedIntraModes{};

  // Inter prediction, indexed as in H.264 7.3.5.1 and 7.3.5.2.
  std::array<uint8_t, 4> subType{};  // sub_mb_type[mbPartIdx]
  uint8_t refIdx[2][4] = {};         // [list][mbPartIdx]
  OrcMv mvd[2][4][4] = {};           // [list][mbPartIdx][subMbPartIdx]

  // With the two halves of coded_block_pattern. Under CABAC every 8x8 transform block in the pattern holds a level.
  OrcLumaLevels luma{};
  OrcChromaLevels chroma{};

  bool IsSkipped() const { return mbClass == OrcCodedClass::kPSkip || mbClass == OrcCodedClass::kBSkip; }
  bool IsIntra() const { return mbClass == OrcCodedClass::kIntra; }
  bool IsIntraNxN() const { return IsIntra() && type == kTypeINxN; }
  bool IsIntra16x16() const { return IsIntra() && type != kTypeINxN && type != kTypeIPcm; }
  bool IsDirect16x16() const { return mbClass == OrcCodedClass::kB && type == kTypeBDirect; }
  int CodedBlockPattern() const { return 16 * chroma.pattern + luma.pattern; }
  bool HasQpDelta() const { return !IsSkipped() && (IsIntra16x16() || CodedBlockPattern() != 0); }
};

// Makes the macroblock Intra_16x16 with this prediction mode. Its type also holds the patterns, so set those first.
inline void OrcMbSetI16Type(OrcCodedMb& mb, int predictionMode) {
  mb.mbClass = OrcCodedClass::kIntra;
  mb.type = static_cast<uint8_t>(kTypeI16x16 + predictionMode + 4 * mb.chroma.pattern + (mb.luma.pattern ? 12 : 0));
  mb.transform8x8 = false;
}

}  // namespace orcane
