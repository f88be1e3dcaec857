// Collects input pictures into batches and runs each stage of a batch as one job per picture. Its depth delays the
// pictures but changes none of their results.
#pragma once

#include <vector>

#include "orcane/encoder/preanalysis/pre_plan.h"
#include "orcane/encoder/preanalysis/pre_stages.h"
#include "orcane/os/job_runner.h"

namespace orcane {

class OrcPrePipeline {
 public:
  // Both are borrowed.
  OrcPrePipeline(const OrcEncoderSettings& settings, OrcJobRunner& runner) : settings_(settings), runner_(runner) {}
  OrcPrePipeline(const OrcPrePipeline&) = delete;
  ~OrcPrePipeline() { OrcPrePipelineFree(); }

  // May throw std::bad_alloc.
  [[nodiscard]] OrcStatus OrcPrePipelineCreate();

  int Depth() const { return static_cast<int>(work_.size()); }
  bool IsEmpty() const { return slots_.empty(); }

  // Takes a picture, or null to drain, and gives back the oldest one, analysed; or null while it fills. `newestQueued`
  // is the picture that it gave back last, if the stream goes on from there.
  OrcAnalysedPicture* OrcPrePipelineClock(OrcAnalysedPicture* picture, const OrcAnalysedPicture* newestQueued,
                                          const OrcPrePlan& plan);

  // Gives the pictures of the batch back to their pool and frees the slots and work buffers. Leaves the pipeline empty.
  void OrcPrePipelineFree();

 private:
  void Enter(OrcAnalysedPicture& picture, const OrcPrePlan& plan);
  void LinkEarlierPictures(const OrcAnalysedPicture* newestQueued);
  void OrcPrePipelineRun(const OrcAnalysedPicture* newestQueued);

  const OrcEncoderSettings& settings_;
  OrcJobRunner& runner_;
  std::vector<OrcPreWork> work_;
  std::vector<OrcPreStageArgs> slots_;  // Oldest first.
  int processed_ = 0;                   // Of the slots.
  int denoisePhase_ = 0;

  // A copy of the last picture that was not skipped, for when that picture itself may not be there for the next batch:
  // a frame worker may be coding it in place, or a run of skipped pictures may have pushed it out of the queue.
  OrcPicturePlanes lastCodedFrame_;
  bool hasLastCodedFrame_ = false;
};

}  // namespace orcane
