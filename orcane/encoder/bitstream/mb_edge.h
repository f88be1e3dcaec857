// What the entropy coders need to know of a slice and of a macroblock's neighbours.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/slice_header.h"

namespace orcane {

// The parts of the slice header and parameter sets that shape the macroblock layer.
struct OrcSliceSyntax {
  OrcSliceType type = kSliceI;
  bool fieldPicture = false;
  bool hasChroma = true;
  bool transform8x8Mode = false;
  bool direct8x8Inference = false;
  std::array<int, 2> maxRefIdx{};  // num_ref_idx_active_minus1
};

// The blocks that border a macroblock on its left or on its top. Coding a block overwrites its entry in both edges,
// and since blocks are coded left to right and top to bottom, the edges always hold the neighbours of the next block;
// at the end they are those of the next macroblocks. The default value is the edge of an unavailable macroblock.
struct OrcMbEdge {
  static constexpr uint8_t kUnavailable = 0x80;

  // Entries of `counts`: four luma blocks, two each of Cb and Cr, and the DC blocks of Y, Cb and Cr.
  static constexpr int kLuma = 0, kChroma = 4, kDc = 8, kCountEntries = 11;

  // Non-zero levels of each block: nC under CAVLC (H.264 9.2.1), coded_block_flag under CABAC.
  std::array<uint8_t, kCountEntries> counts = [] {
    std::array<uint8_t, kCountEntries> none{};
    none.fill(kUnavailable);
    return none;
  }();

  // The rest is condTermFlagN of H.264 9.3.3.1.1 or what it follows from, and is kept under CABAC only.
  bool notSkipped = false;
  bool notBaseType = false;  // Not I_NxN in an I slice; not B_Skip or B_Direct_16x16 in a B slice.
  bool transform8x8 = false;
  bool chromaPredModeSet = false;
  std::array<bool, 2> lumaUncoded{};  // For each 8x8 block.
  uint8_t chromaPattern = 0;

  struct Motion {
    std::array<bool, 2> refIdxSet{};                 // For each 8x8 block.
    std::array<std::array<uint8_t, 2>, 4> absMvd{};  // For each 4x4 block and component; saturated.
  };
  std::array<Motion, 2> motion{};  // For each list.
};

}  // namespace orcane
