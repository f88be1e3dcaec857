// What a picture's macroblocks are made of, and from that an estimate of the time it takes to decode.

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orcane/common/mb_record.h"
#include "orcane/common/motion_vector.h"

namespace orcane {

// The counters that intra and inter macroblocks each have.
struct OrcResidualStats {
  uint32_t bits = 0;
  uint32_t withLuma = 0;                   // macroblocks with a luma coded_block_pattern
  uint32_t withChroma = 0;                 // and with a chroma one
  std::array<uint32_t, 5> byLumaBlocks{};  // by the number of coded 8x8 blocks
  std::array<uint32_t, 3> byChromaPattern{};
};

// The kinds of inter macroblock whose prediction costs differently. Direct prediction counts as k8x8.
enum class OrcMotionGroup { k16x16, k16x8, k8x16, k8x8, kPSkip };
inline constexpr int kMotionGroupCount = 5;

// Whole samples, one fractional component, two without a half-sample one, two with.
inline constexpr int kInterpolationClassCount = 4;

struct OrcPicStats {
  uint32_t sampleCount = 0;  // 256 for each macroblock
  uint32_t headerBits = 0;
  uint32_t sliceBits = 0;
  uint32_t qpSum = 0;

  OrcResidualStats intra;
  std::array<uint32_t, 4> intra16x16ByMode{};
  std::array<uint32_t, 3> intra4x4ByModeClass{};  // modes 0-1, 2-4 and 5-8

  uint32_t interCount = 0;
  OrcResidualStats inter;
  std::array<std::array<uint32_t, kInterpolationClassCount>, kMotionGroupCount> vectors{};
  uint32_t farVerticalArea = 0;  // luma samples predicted from 28 rows away or more
  OrcMv minVector{INT16_MAX, INT16_MAX};
  OrcMv maxVector{INT16_MIN, INT16_MIN};
};

// What every macroblock reports. A skipped one has no coded_block_pattern.
struct OrcMbSummary {
  int codedBlockPattern = 0;  // luma in the low four bits, chroma above them
  int qp = 0;
  uint32_t bits = 0;
};

// One vector of a partition; a bi-predicted partition has two.
struct OrcPartitionVector {
  OrcMv mv;
  int area;  // luma samples
};

// I_PCM counts as Intra_16x16 with mode 0.
void OrcPicStatsAccumulateIntra16x16(OrcPicStats& stats, const OrcMbSummary& mb, int predMode);

// An Intra_8x8 macroblock gives each of its modes four times.
void OrcPicStatsAccumulateIntraNxN(OrcPicStats& stats, const OrcMbSummary& mb, std::span<const uint8_t, 16> predModes);

// A macroblock with more than four partitions gives no vectors.
void OrcPicStatsAccumulateInter(OrcPicStats& stats, const OrcMbSummary& mb, OrcMotionGroup group,
                                std::span<const OrcPartitionVector> vectors);

// The same from the macroblock's motion. `type` is its mb_type within the class.
void OrcPicStatsAccumulateInter(OrcPicStats& stats, const OrcMbSummary& mb, OrcMbClass mbClass, int type,
                                const OrcPartMotion& motion);

// Back to the counts of no macroblock.
inline void OrcPicStatsReset(OrcPicStats& stats) { stats = {}; }

void OrcPicStatsAdd(OrcPicStats& stats, const OrcPicStats& other);

// The estimated decoding time, in microseconds, of a picture with that slice_type.
uint32_t OrcPicDecodeCost(const OrcPicStats& stats, int slice_type);

// What a picture that is no reference is taken to cost: a decoder in trouble may skip it.
inline constexpr uint32_t kNonReferenceDecodeCost = 1000;

}  // namespace orcane
