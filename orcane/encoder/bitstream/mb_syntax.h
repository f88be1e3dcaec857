// The order of the syntax elements in macroblock_layer() (H.264 7.3.5). A `Coder` gives each element its code: it is
// an OrcCavlcCoder or an OrcCabacCoder, either of which writes or only counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orcane/common/cabac_tables.h"
#include "orcane/common/mb_context.h"
#include "orcane/common/slice_header.h"
#include "orcane/encoder/bitstream/coded_mb.h"

namespace orcane {

// The parts of the slice header and parameter sets that shape the macroblock layer.
struct OrcSliceSyntax {
  OrcSliceType type = kSliceI;
  bool cabac = false;
  bool fieldPicture = false;
  bool hasChroma = true;
  bool transform8x8Mode = false;
  bool direct8x8Inference = false;
  std::array<int, 2> maxRefIdx{};  // num_ref_idx_active_minus1
};

// What a coder takes its contexts from. It fills in `record` and `motion` as it goes.
struct OrcMbSite {
  const OrcSliceSyntax& slice;
  const OrcMbContext& context;
  OrcMbRecord& record;
  OrcPartMotion& motion;
  bool previousQpDelta;  // The macroblock before had an mb_qp_delta other than 0.
};

struct OrcMbBits {
  uint32_t total = 0;    // With mb_skip_flag, or the mb_skip_run in front.
  uint32_t header = 0;   // mb_type and the prediction syntax.
  uint32_t texture = 0;  // From coded_block_pattern on.
};

// mb_type, in which the intra types follow a slice's own.
inline int OrcCavlcMbTypeCode(OrcSliceType sliceType, const OrcMbSyntax& mb) {
  if (!mb.IsIntra() || sliceType == kSliceI) return mb.mbTypeInClass;
  if (sliceType == kSliceSi) return mb.mbTypeInClass + 1;
  return mb.mbTypeInClass + (sliceType == kSliceB ? kOrcFirstIntraTypeB : kOrcFirstIntraTypeP);
}

// rem_intra4x4_pred_mode or rem_intra8x8_pred_mode, for a mode other than the predicted one.
constexpr uint32_t OrcRemainingIntraMode(int mode, int predictedMode) {
  return static_cast<uint32_t>(mode - (mode > predictedMode));
}

// What mb_type and sub_mb_type say of an inter macroblock.
struct OrcInterShape {
  explicit OrcInterShape(const OrcMbSyntax& mb) {
    const bool isB = mb.mbClass == OrcMbClass::kB;
    const OrcMbTypeInfo& info = isB ? kOrcBMbTypes[mb.mbTypeInClass] : kOrcPMbTypes[mb.mbTypeInClass];
    layout = info.layout;
    direction = {info.predDir[0], info.predDir[1]};
    hasDirect = mb.IsDirect16x16();
    if (!OrcHasQuadrants(layout)) return;
    for (int i = 0; i < 4; ++i) {
      const OrcSubMbTypeInfo& sub = isB ? kOrcBSubMbTypes[mb.subMbType[i]] : kOrcPSubMbTypes[mb.subMbType[i]];
      layout |= static_cast<OrcLayout>(sub.split << 2 * i);
      direction[i] = sub.predDir;
      hasDirect |= sub.predDir == kOrcPredDirect;
    }
  }

  // Whether transform_size_8x8_flag follows a coded_block_pattern with luma.
  bool HasTransformFlag(const OrcSliceSyntax& slice) const {
    const bool splitsQuadrants = OrcHasQuadrants(layout) && layout != kOrcLayout8x8;
    return slice.transform8x8Mode && !splitsQuadrants && (!hasDirect || slice.direct8x8Inference);
  }

  OrcLayout layout;
  std::array<OrcPredDir, 4> direction;  // By mbPartIdx; kOrcPredDirect where there is no such partition.
  bool hasDirect;
};

// The ref_idx and then the mvd of each partition, as mb_pred() and sub_mb_pred() order them.
template <class Coder>
void OrcWritePartitionMotion(Coder& coder, const OrcSliceSyntax& slice, const OrcMbSyntax& mb,
                             const OrcInterShape& shape) {
  const bool quadrants = OrcHasQuadrants(shape.layout);
  const OrcPartShape& partitions = OrcPartShapeMap[shape.layout];

  // CABAC has no P_8x8ref0. There it is a P_8x8 that names its references.
  const bool allRef0 = mb.mbClass == OrcMbClass::kP && mb.mbTypeInClass == kOrcP8x8Ref0;
  for (int list = 0; list < 2; ++list) {
    if (slice.maxRefIdx[list] == 0 || (allRef0 && !slice.cabac)) continue;
    for (int i = 0; i < 4; ++i) {
      if (!OrcUsesList(shape.direction[i], list)) continue;
      const OrcPartition part = quadrants ? OrcQuadrant(i) : partitions.parts[i];
      (coder.*Coder::kRefIdx)(list, part, allRef0 ? 0 : mb.refIdx[list][i]);
    }
  }

  for (int list = 0; list < (slice.type == kSliceB ? 2 : 1); ++list) {
    int index = -1, subIndex = 0;
    for (const OrcPartition part : partitions) {
      const bool startsMbPart = (part.x | part.y) % 2 == 0;
      index += startsMbPart;
      subIndex = startsMbPart ? 0 : subIndex + 1;
      if (OrcUsesList(shape.direction[index], list)) coder.Mvd(list, part, mb.mvd[list][index][subIndex]);
    }
  }
}

// mb_pred() (H.264 7.3.5.1): the intra modes, or the motion of a macroblock that is not split into quadrants.
template <class Coder>
void OrcCavlcWriteMbPred(Coder& coder, const OrcSliceSyntax& slice, const OrcMbSyntax& mb,
                         const std::optional<OrcInterShape>& inter) {
  if (inter) return OrcWritePartitionMotion(coder, slice, mb, *inter);
  if (mb.IsIntraNxN()) {
    for (int block = 0; block < 16; block += mb.transform_size_8x8_flag ? 4 : 1) {
      (coder.*Coder::kIntraPredMode)(mb.intraModes[block], mb.predictedIntraModes[block]);
    }
  }
  if (slice.hasChroma) (coder.*Coder::kChromaPredMode)(mb.intra_chroma_pred_mode);
}

// sub_mb_pred() (H.264 7.3.5.2).
template <class Coder>
void OrcCavlcWriteSubMbPred(Coder& coder, const OrcSliceSyntax& slice, const OrcMbSyntax& mb,
                            const OrcInterShape& shape) {
  (coder.*Coder::kSubMbTypes)(mb.subMbType);
  OrcWritePartitionMotion(coder, slice, mb, shape);
}

template <class Coder>
void OrcCavlcWriteResidual(Coder& coder, const OrcMbSyntax& mb) {
  const bool intra16x16 = mb.IsIntra16x16();
  coder.BeginResidual();
  if (intra16x16) coder.template ResidualBlock<kOrcLumaDc>(OrcDcCell(0), mb.luma.dc);
  for (int first = 0; first < 16; first += 4) {
    if ((mb.luma.pattern >> first / 4 & 1) == 0) continue;
    if (mb.transform_size_8x8_flag && !intra16x16) {
      coder.ResidualBlock8x8(first, &mb.luma.block[16 * first]);
      continue;
    }
    for (int block = first; block < first + 4; ++block) {
      const int16_t* levels = &mb.luma.block[16 * block];
      if (intra16x16) {
        coder.template ResidualBlock<kOrcLumaAc>(kOrcLumaCells[block], levels + 1);
      } else {
        coder.template ResidualBlock<kOrcLuma4x4>(kOrcLumaCells[block], levels);
      }
    }
  }

  if (mb.chroma.pattern == 0) return;
  for (int c = 0; c < 2; ++c) coder.template ResidualBlock<kOrcChromaDc>(OrcDcCell(1 + c), &mb.chroma.dc[4 * c]);
  if (mb.chroma.pattern == 1) return;
  for (int block = 0; block < 8; ++block) {
    coder.template ResidualBlock<kOrcChromaAc>(kOrcChromaCells[block], &mb.chroma.ac[16 * block + 1]);
  }
}

// Of a macroblock that is not skipped. Leaves OrcMbBits::total to the caller.
template <class Coder>
OrcMbBits OrcCavlcWriteMb(Coder& coder, const OrcSliceSyntax& slice, const OrcMbSyntax& mb) {
  const uint32_t start = coder.BitCount();
  (coder.*Coder::kMbType)(OrcCavlcMbTypeCode(slice.type, mb));
  const std::optional<OrcInterShape> inter = mb.IsIntra() ? std::nullopt : std::optional(OrcInterShape(mb));
  if (mb.IsIntraNxN() && slice.transform8x8Mode) (coder.*Coder::kTransform8x8)(mb.transform_size_8x8_flag);
  if (inter && OrcHasQuadrants(inter->layout)) {
    OrcCavlcWriteSubMbPred(coder, slice, mb, *inter);
  } else {
    OrcCavlcWriteMbPred(coder, slice, mb, inter);
  }
  const bool lateTransformFlag = inter && mb.luma.pattern != 0 && inter->HasTransformFlag(slice);
  const uint32_t headerEnd = coder.BitCount();

  if (!mb.IsIntra16x16()) (coder.*Coder::kCodedBlockPattern)(mb.luma.pattern, mb.chroma.pattern);
  if (lateTransformFlag) (coder.*Coder::kTransform8x8)(mb.transform_size_8x8_flag);
  if (mb.HasQpDelta()) {
    (coder.*Coder::kQpDelta)(mb.mb_qp_delta);
    OrcCavlcWriteResidual(coder, mb);
  }
  return {.header = headerEnd - start, .texture = coder.BitCount() - headerEnd};
}

}  // namespace orcane
