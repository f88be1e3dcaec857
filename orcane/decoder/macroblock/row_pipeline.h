// Takes the rows of a slice through parsing, reconstruction and deblocking. Each stage handles one row at a time and
// in order. Given a second thread, that one parses ahead while the caller does everything that touches samples:
// moving samples between the caches of two cores can cost more than sharing those stages would save.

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
  using Lock = std::unique_lock<std::mutex>;

  void FinishRow(const OrcParsedRow& row);
  void RunAlone(OrcRowParser& parser);
  void ParseNextRow(OrcRowParser& parser, Lock& lock, bool wakeOther);
  void ParseAhead(OrcRowParser& parser);
  void FinishRows(OrcRowParser& parser);
  void OrcDecSliceDeblockByQp(const OrcRowParser& parser) const;

  size_t WaitingRows() const { return parsedRows_ - reconRows_; }

  const OrcSliceContext& slice_;
  OrcDeblockCtx& deblock_;
  const std::span<OrcParsedRow> ring_;
  const bool deblockingIsUndecided_;  // until the slice's mean QP is known
  OrcSliceResult result_;
  OrcRowReconCtx reconstructor_;
  int readyEnd_;  // the macroblocks before it have been handed to the deblocking filter

  alignas(kOrcMemAlignment) std::mutex mutex_;  // guards the members below
  std::condition_variable advanced_;
  size_t parsedRows_ = 0;
  size_t reconRows_ = 0;
  bool parsing_ = false;
  bool sliceEnded_ = false;
};

}  // namespace orcane
