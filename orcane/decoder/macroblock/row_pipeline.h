// Takes the rows of a slice through parsing, reconstruction and deblocking. Each stage handles one row at a time and
// in order; with a pool of threads, different stages work on different rows at once.

#pragma once

#include <condition_variable>
#include <mutex>
#include <span>

#include "orcane/decoder/macroblock/reconstruction.h"
#include "orcane/decoder/macroblock/row_parser.h"

namespace orcane {

// Lives for one slice.
class OrcRowPipeline final : public OrcRowDriver {
 public:
  // `ring` holds the rows that have been parsed and not yet reconstructed.
  OrcRowPipeline(const OrcSliceContext& slice, std::span<OrcParsedRow> ring, OrcSimd level);

  void Run(OrcRowParser& parser) override;

  const OrcSliceResult& Result() const { return result_; }

 private:
  enum Stage { kParse, kReconstruct, kDeblock, kStageCount, kNone = kStageCount };

  void Reconstruct(const OrcParsedRow& row);
  void RunAlone(OrcRowParser& parser);
  void OrcDecRowWorker(OrcRowParser& parser);
  Stage OrcDecRowPickStage(Stage previous) const;
  void OrcDecSliceDeblockByQp(const OrcRowParser& parser) const;

  const OrcSliceContext& slice_;
  OrcDeblockCtx& deblock_;
  const std::span<OrcParsedRow> ring_;
  const bool deblockingIsUndecided_;  // until the slice's mean QP is known
  OrcSliceResult result_;

  // These two belong to the thread that is reconstructing.
  OrcRowReconstructor reconstructor_;
  int readyEnd_;  // the macroblocks before it have been handed to the deblocking filter

  std::mutex mutex_;  // guards the members below
  std::condition_variable advanced_;
  bool running_[kStageCount] = {};
  size_t parsedRows_ = 0;
  size_t reconRows_ = 0;
  size_t deblockedRows_ = 0;  // the value of reconRows_ when deblocking last began
  bool sliceEnded_ = false;
};

}  // namespace orcane
