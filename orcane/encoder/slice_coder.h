// Codes slices, one at a time: the header, then for each macroblock its QP, the mode decision and the syntax.

#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "orcane/common/deblock.h"
#include "orcane/common/pic_stats.h"
#include "orcane/encoder/bitstream/bit_writer.h"
#include "orcane/encoder/bitstream/mb_writer.h"
#include "orcane/encoder/decision/mb_encoder.h"
#include "orcane/encoder/picture_job.h"

namespace orcane {

// One pass over a picture, as all its slices share it.
struct OrcEncPass {
  const OrcEncStream& stream;
  const OrcEncPictureJob& job;
  OrcDeblockCtx& deblock;
  const OrcMbActivityMap* activity = nullptr;  // With OrcIntraTrialMode::kEstimateWithHint.
  std::atomic<uint32_t> mbBits = 0;            // Of the macroblocks so far; counted only in a size-limited picture.
};

// What a pass leaves of a slice.
struct OrcEncSliceJobRecord {
  std::span<const uint8_t> Nal() const { return {buffer.data(), nalBytes}; }

  OrcBuffer<uint8_t> buffer;  // The NAL unit without emulation prevention. It grows as needed, and is kept.
  size_t nalBytes = 0;
  uint32_t headerBits = 0;  // Of its macroblocks.
  uint32_t residualBits = 0;
  OrcPicStats stats;  // With decodeCostControl.
  OrcStatus status = OrcOk;
};

// The working state of one thread. Nothing in it passes from one slice to the next, so the stream does not depend on
// which thread codes which slice.
class OrcEncSliceCoder {
 public:
  [[nodiscard]] OrcStatus Init(const OrcEncStream& stream);

  // Codes the macroblocks of `range` in slice `index`: the first range of a slice starts it with its header, the last
  // ends it. After a failure the slice is abandoned.
  [[nodiscard]] OrcStatus OrcEncSliceJob(OrcEncPass& pass, int index, OrcEncSliceJobRecord& record, OrcMbRange range);

 private:
  OrcStatus Begin(OrcEncPass& pass, int index, OrcEncSliceJobRecord& record);
  OrcStatus OrcEncSliceMbLoop(OrcMbRange range);
  OrcStatus WriteHeader();
  OrcMdSlice DescribeSlice() const;
  OrcStatus EnsureRoom(size_t bytes);
  OrcStatus CodeMb(int address);
  void CountForDecodeCost(const OrcMbSyntax& mb, int address, uint32_t bits);

  OrcMbEncContext decision_;
  OrcMbWriter mbWriter_;
  OrcBitWriter bitWriter_;
  OrcSliceHeader header_;

  OrcEncPass* pass_ = nullptr;
  OrcEncSliceJobRecord* record_ = nullptr;
  int index_ = 0;
  int qp_ = 0;  // Of the last macroblock.
};

}  // namespace orcane
