// Writes slice_data() (H.264 7.3.4) in CAVLC or CABAC, and counts the bits that a macroblock would take there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orcane/common/mb_context.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/encoder/bitstream/cabac_encoder.h"
#include "orcane/encoder/bitstream/coded_mb.h"
#include "orcane/encoder/bitstream/mb_syntax.h"
#include "orcane/os/memory.h"

namespace orcane {

// No macroblock adds more to its slice, even with the slice's end and the bit writer's margin.
inline constexpr size_t kOrcMaxMbBytes = 8192;

// Holds all the entropy coder's state of one slice at a time. Macroblocks come in raster order.
class OrcMbWriter {
 public:
  [[nodiscard]] OrcStatus Allocate(int widthInMbs);

  // `writer` stands behind the slice header. Between macroblocks its owner may move it to a larger buffer.
  void BeginSlice(const OrcSps& sps, const OrcPps& pps, const OrcSliceHeader& header, OrcBitWriter& writer);

  // Adds the next macroblock, skipped or not. Nothing is written for OrcErrFormat (I_PCM, or a slice that is not
  // I, P or B) and OrcErrState (a type or mb_qp_delta out of range, or a transform that cannot be signalled).
  [[nodiscard]] OrcStatus Write(const OrcMbSyntax& mb, OrcMbBits& bits);

  // Ends the slice data, trailing bits included.
  void EndSlice();

  // The total that Write would report for a valid `mb`. A skipped macroblock under CAVLC, which writes nothing yet, is
  // charged the code of the run that it would extend.
  uint32_t CountBits(const OrcMbSyntax& mb) const;

 private:
  friend class OrcIntra4x4BitCounter;

  OrcMbSite SiteFor(const OrcMbSyntax& mb, OrcMbRecord& record, OrcPartMotion& motion) const;

  OrcSliceSyntax slice_;
  OrcBitWriter* writer_ = nullptr;
  bool firstMb_ = true;

  int widthInMbs_ = 0;
  OrcMbRows rows_;
  OrcBuffer<OrcPartMotion> refIndices_;  // Two rows, of which the contexts read refIdx alone.
  OrcMbContext context_;                 // At the next macroblock.

  uint32_t skipRun_ = 0;
  bool previousQpDelta_ = false;  // The last macroblock had an mb_qp_delta other than 0.
  OrcCabacEncoder<OrcCabacOutput> engine_;
  OrcCabacContexts contexts_{};
};

// Prices the blocks of an Intra_4x4 macroblock that would be a writer's next, in the order of luma4x4BlkIdx.
// Every trial starts from the writer's CABAC state; of earlier blocks only the accepted levels count.
class OrcIntra4x4BitCounter {
 public:
  explicit OrcIntra4x4BitCounter(const OrcMbWriter& writer);

  // The bits of a block's prediction mode and of its 16 levels.
  uint32_t Count(int block, int mode, int predictedMode, const int16_t* levels) const;

  // Makes these levels the neighbour of the blocks that follow.
  void Accept(int block, const int16_t* levels);

 private:
  const OrcMbWriter& writer_;
  OrcMbRecord accepted_;
};

}  // namespace orcane
