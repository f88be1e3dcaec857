// What the macroblock loop tells the macroblock encoder about a slice.
#pragma once

#include <atomic>
#include <optional>

#include "orcane/common/parameter_sets.h"
#include "orcane/encoder/encoder_picture.h"
#include "orcane/encoder/intra_refresh.h"
#include "orcane/encoder/search/mv_limits.h"

namespace orcane {

class OrcMbWriter;
struct OrcMbActivityMap;

// All that is pointed to outlives the slice.
struct OrcMdSlice {
  OrcEncoderPicture* picture = nullptr;
  const OrcEncRefLists* refs = nullptr;  // Their planes are built as far as the vector limit reaches.
  const OrcSps* sps = nullptr;
  const OrcPps* pps = nullptr;
  const OrcSliceHeader* header = nullptr;
  const OrcMbWriter* writer = nullptr;         // Counts the bits of trial encodings.
  int endMb = 0;                               // The address behind the last macroblock.
  const OrcMbActivityMap* activity = nullptr;  // The hints of OrcIntraTrialMode::kEstimateWithHint.

  bool weighted = false;  // The header's weights are signalled, and so apply to the prediction.
  bool skipOnly = false;  // Every macroblock is skipped, where the slice type and the settings allow it.
  bool noInter = false;
  OrcRefreshMbs forcedIntra{kOrcNoMb, kOrcNoMb};  // Honoured in P slices.

  // The size guard doubles the QP once the picture's slices have spent more than the limit. Null: no guard.
  const std::atomic<uint32_t>* bitsSpent = nullptr;
  uint32_t bitLimit = 0;

  std::optional<OrcMeBand> band;  // The sub-picture that the slice's vectors must stay in.
};

// How many of a slice's macroblocks the fast path decided each way.
struct OrcMdSliceCounters {
  uint32_t pSkip = 0;
  uint32_t bSkip = 0;
  uint32_t inter8x8Transform = 0;
  uint32_t inter4x4Transform = 0;
  uint32_t intra4x4 = 0;
  uint32_t intra8x8 = 0;
  uint32_t intra16x16 = 0;

  uint32_t Intra() const { return intra4x4 + intra8x8 + intra16x16; }
};

}  // namespace orcane
