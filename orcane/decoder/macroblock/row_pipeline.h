// Takes the rows of a slice through parsing, reconstruction and deblocking. Each stage handles one row at a time and
// in order. Given a second thread, that one parses ahead while the caller does everything that touches samples:
// moving samples between the caches of two cores can cost more than sharing those stages would save.

#pragma once

#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "orcane/decoder/macroblock/reconstruction.h"
#include "orcane/decoder/macroblock/row_parser.h"

namespace orcane {

// Lives for one slice.
class OrcRowPipeline final : public OrcRowDriver {
 public:
  // `ring` holds the rows that have been parsed and not yet reconstructed.
  OrcRowPipeline(const OrcSliceContext& slice, std::span<OrcParsedRow> ring, OrcSimd level);

  void OrcDecRunRowWorkers(OrcRowParser& parser) override;

  const OrcSliceResult& Result() const { return result_; }

 private:
  using Lock = std::unique_lock<std::mutex>;

  void FinishRow(const OrcParsedRow& row);
  void RunAlone(OrcRowParser& parser);
  void OrcDecRowWorker(OrcRowParser& parser, std::thread::id caller);
  void ParseNextRow(OrcRowParser& parser, Lock& lock, bool wakeOther);
  void ParseAhead(OrcRowParser& parser);
  void FinishRows(OrcRowParser& parser);
  void OrcDecSliceDeblockByQp(const OrcRowParser& parser) const;

  size_t WaitingRows() const { return state_.parsedRows - state_.reconRows; }

  const OrcSliceContext& slice_;
  OrcDeblockCtx& deblock_;
  const std::span<OrcParsedRow> ring_;
  const bool deblockingIsUndecided_;  // until the slice's mean QP is known
  OrcSliceResult result_;
  OrcRowReconCtx reconCtx_;
  int readyEnd_;  // the macroblocks before it have been handed to the deblocking filter

  // How far the rows have come. Guarded by `mutex_`.
  struct OrcRowPipeState {
    size_t parsedRows = 0;
    size_t reconRows = 0;
    bool parsing = false;  // a thread is parsing a row
    bool sliceEnded = false;
  };

  alignas(kOrcMemAlignment) std::mutex mutex_;
  std::condition_variable advanced_;
  OrcRowPipeState state_;
};

}  // namespace orcane
