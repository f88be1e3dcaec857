#pragma once

#include <memory>
#include <span>
#include <vector>

#include "orcane/decoder/slice_decoder.h"
#include "orcane/os/job_runner.h"

namespace orcane {

// One slice of the picture being decoded, and what became of it.
struct OrcSliceJob {
  OrcSliceInput input;
  OrcRefListSet refLists;
  OrcSliceResult result;  // a job whose status is a failure from the outset is not run

  int FirstMb() const { return input.header->firstMbAddr; }
};

// The threads of a decoder, each with the working state for one slice. The slices of a picture are decoded side by
// side; a picture of one slice shares the stages of its rows instead.
class OrcDecodeThreadSet {
 public:
  // `threads` counts the calling thread.
  [[nodiscard]] OrcStatus OrcDecThreadSetCreate(int threads, int widthInMbs, OrcSimd level);

  // Adds the slices' macroblocks to `stats`, unless that is null.
  void Run(std::span<OrcSliceJob> jobs, OrcPicStats* stats);

  OrcJobRunner& JobRunner() { return jobRunner_; }

 private:
  struct OrcDecThreadCtx {
    OrcSliceDecoder decoder;
    OrcPicStats stats;
  };

  OrcStatus OrcDecThreadCtxCreateAll(int threads, int widthInMbs, OrcSimd level);

  std::vector<std::unique_ptr<OrcDecThreadCtx>> contexts_;
  OrcJobRunner jobRunner_;
  OrcPool rowPool_;
};

}  // namespace orcane
