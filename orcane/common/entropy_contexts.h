// What the entropy coders take from neighbouring blocks: nC of CAVLC (H.264 9.2.1) and ctxIdxInc of CABAC
// (9.3.3.1.1). `mb` is the current macroblock, filled in as far as it has been coded.

#pragma once

#include <cstring>

#include "orcane/common/cavlc_tables.h"
#include "orcane/common/mb_context.h"

namespace orcane {

// Fills the border of `mb.totalCoeff`.
template <bool kMbaff = false>
inline void OrcMbLoadCounts(const OrcMbContext& context, OrcMbRecord& mb) {
  const uint8_t* above = context.mbB->totalCoeff;
  std::memcpy(&mb.totalCoeff[OrcLumaCell(0, -1)], &above[OrcLumaCell(0, 3)], 4);
  for (int y = 0; y < 4; ++y) {
    const OrcNeighbourRow left = context.Left<kMbaff>(y);
    mb.totalCoeff[OrcLumaCell(-1, y)] = left.mb->totalCoeff[OrcLumaCell(3, left.row)];
  }
  for (int c = 0; c < 2; ++c) {
    std::memcpy(&mb.totalCoeff[OrcChromaCell(c, 0, -1)], &above[OrcChromaCell(c, 0, 1)], 2);
    for (int y = 0; y < 2; ++y) {
      const OrcNeighbourRow left = context.Left<kMbaff>(2 * y);
      mb.totalCoeff[OrcChromaCell(c, -1, y)] = left.mb->totalCoeff[OrcChromaCell(c, 1, left.row >> 1)];
    }
  }
}

// The coeff_token class of a luma or chroma AC block. The Intra_16x16 DC block has that of luma block 0.
inline int OrcCavlcPredNc(const OrcMbRecord& mb, int cell) {
  const int sum = mb.totalCoeff[cell - 1] + mb.totalCoeff[cell - kOrcCellRow];
  return OrcCavlcNcClass[sum < kOrcNoCount ? (sum + 1) >> 1 : sum % kOrcNoCount];
}

// The border cells of codedBlockFlags for a macroblock that is intra or not.
template <bool kMbaff = false>
inline uint64_t OrcCabacCodedBlockBorder(const OrcMbContext& context, bool intra) {
  const auto flagsOf = [intra](const OrcMbRecord* mb) {
    return mb->codedBlockFlags | (intra && !mb->IsAvailable() ? ~uint64_t{0} : 0);
  };
  constexpr uint64_t kDc = OrcCellBit(OrcDcCell(0)) | OrcCellBit(OrcDcCell(1)) | OrcCellBit(OrcDcCell(2));
  constexpr uint64_t kLumaLeft = OrcCellBit(OrcLumaCell(-1, 0));
  constexpr uint64_t kChromaLeft = OrcCellBit(OrcChromaCell(0, -1, 0)) | OrcCellBit(OrcChromaCell(1, -1, 0));
  constexpr uint64_t kLumaAbove = 15 * OrcCellBit(OrcLumaCell(0, -1));
  constexpr uint64_t kChromaAbove = 3 * (OrcCellBit(OrcChromaCell(0, 0, -1)) | OrcCellBit(OrcChromaCell(1, 0, -1)));

  const uint64_t a = flagsOf(context.mbA), b = flagsOf(context.mbB);
  uint64_t border = (b >> 4 * kOrcCellRow & kLumaAbove) | (b >> 2 * kOrcCellRow & kChromaAbove);
  border |= (a & kDc) >> 1 | (b & kDc) >> kOrcCellRow;
  if (!kMbaff) return border | (a >> 4 & kLumaLeft * 0x01010101) | (a >> 2 & kChromaLeft * 0x0101);

  for (int y = 0; y < 4; ++y) {
    const OrcNeighbourRow left = context.left[y];
    const uint64_t flags = flagsOf(left.mb);
    border |= (flags >> (4 + kOrcCellRow * left.row) & kLumaLeft) << kOrcCellRow * y;
    if (y % 2 == 0) border |= (flags >> (2 + kOrcCellRow * (left.row >> 1)) & kChromaLeft) << kOrcCellRow * (y >> 1);
  }
  return border;
}

// `flags` is the border together with the bits of the blocks coded so far.
constexpr int OrcCabacIncCodedBlock(uint64_t flags, int cell) {
  const unsigned window = static_cast<unsigned>(flags >> (cell - kOrcCellRow));
  return (window >> (kOrcCellRow - 1) & 1) + 2 * (window & 1);
}

inline int OrcCabacIncMbSkip(const OrcMbContext& context) {
  return (context.mbA->mbClass < OrcMbClass::kPSkip) + (context.mbB->mbClass < OrcMbClass::kPSkip);
}

inline int OrcCabacIncMbTypeI(const OrcMbContext& context) {
  return (context.mbA->mbTypeInClass != kOrcINxN) + (context.mbB->mbTypeInClass != kOrcINxN);
}

inline int OrcCabacIncMbTypeB(const OrcMbContext& context) {
  const auto counts = [](const OrcMbRecord& mb) { return mb.IsIntra() | (mb.mbTypeInClass != kOrcBDirect16x16); };
  return counts(*context.mbA) + counts(*context.mbB);
}

inline int OrcCabacIncTransform8x8(const OrcMbContext& context) {
  return context.mbA->transform_size_8x8_flag + context.mbB->transform_size_8x8_flag;
}

inline int OrcCabacIncChromaPredMode(const OrcMbContext& context) {
  return (context.mbA->cabacInfo.intra_chroma_pred_mode != 0) + (context.mbB->cabacInfo.intra_chroma_pred_mode != 0);
}

// For the bin of one quadrant; `cbpLuma` holds at least the bits of the quadrants before it.
template <bool kMbaff = false>
inline int OrcCabacIncCbpLuma(const OrcMbContext& context, int cbpLuma, int quadrant) {
  const OrcNeighbourRow left = context.Left<kMbaff>(quadrant & 2);
  const int a = quadrant & 1 ? cbpLuma >> (quadrant - 1) : left.mb->cbpLuma >> OrcQuadrantAt(3, left.row);
  const int b = quadrant & 2 ? cbpLuma >> (quadrant - 2) : context.mbB->cbpLuma >> (quadrant + 2);
  return (~a & 1) + 2 * (~b & 1);
}

inline int OrcCabacIncCbpChroma(const OrcMbContext& context, int binIdx) {
  return 4 * binIdx + (context.mbA->cbpChroma > binIdx) + 2 * (context.mbB->cbpChroma > binIdx);
}

// For the first bin of the ref_idx of the partition that begins at block (x, y).
template <bool kMbaff = false>
inline int OrcCabacIncRefIdx(const OrcMbContext& context, const OrcMbRecord& mb, const OrcPartMotion& motion, int list,
                             int x, int y) {
  const auto counts = [&](const OrcMbRecord& record, const OrcPartMotion& of, int quadrant) {
    const int zero = kMbaff && !context.fieldMb && record.mb_field_decoding_flag;
    return (of.refIdx[list][quadrant] > zero) & ~(record.directQuadrants >> quadrant);
  };
  const OrcNeighbourRow left = context.Left<kMbaff>(y);
  const int a = x > 0 ? counts(mb, motion, OrcQuadrantAt(x - 1, y))
                      : counts(*left.mb, *left.mb->motion, OrcQuadrantAt(3, left.row));
  const int b = y > 0 ? counts(mb, motion, OrcQuadrantAt(x, y - 1))
                      : counts(*context.mbB, *context.mbB->motion, OrcQuadrantAt(x, 3));
  return a + 2 * b;
}

struct OrcMvdIncs {
  int component[2];
};

// For the first bins of the two mvd components of the partition that begins at block (x, y).
template <bool kMbaff = false>
inline OrcMvdIncs OrcCabacIncMvd(const OrcMbContext& context, const OrcMbRecord& mb, int list, int x, int y) {
  const OrcNeighbourRow left = x > 0 ? OrcNeighbourRow{&mb, y} : context.Left<kMbaff>(y);
  const OrcMbRecord& above = y > 0 ? mb : *context.mbB;
  const OrcAbsMvd a = left.mb->cabacInfo.mvd[list][4 * left.row + ((x - 1) & 3)];
  const OrcAbsMvd b = above.cabacInfo.mvd[list][4 * ((y - 1) & 3) + x];
  const auto vertical = [&](const OrcMbRecord& of, int magnitude) {
    return kMbaff ? (magnitude << of.mb_field_decoding_flag) >> context.fieldMb : magnitude;
  };
  const auto increment = [](int sum) { return (sum > 2) + (sum > 32); };
  return {{increment(a.component[0] + b.component[0]),
           increment(vertical(*left.mb, a.component[1]) + vertical(above, b.component[1]))}};
}

}  // namespace orcane
