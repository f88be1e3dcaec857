// The first stage of decoding a slice: entropy decoding and the derivation of motion and modes.

#pragma once

#include "orcane/common/mb_context.h"
#include "orcane/decoder/macroblock/row_record.h"
#include "orcane/decoder/macroblock/slice_context.h"

namespace orcane {

class OrcRowParser {
 public:
  // Parses to the end of the next row of macroblocks (of pairs), or to the end of the slice or the first macroblock
  // (pair) that fails, which is left out. Returns whether another row follows.
  virtual bool ParseRow(OrcParsedRow& row) = 0;

  OrcSliceResult result;

  // Of the coded macroblocks, for the rule that spares well-quantised slices their deblocking.
  uint32_t qpSum = 0;
  uint32_t codedMbs = 0;

 protected:
  ~OrcRowParser() = default;
};

// Whatever drives a parser through its slice.
class OrcRowDriver {
 public:
  virtual void OrcDecRunRowWorkers(OrcRowParser& parser) = 0;

 protected:
  ~OrcRowDriver() = default;
};

// Hand `driver` the parser that the slice needs. They are apart only so that they compile apart.
void OrcDecSliceLoopCabac(const OrcSliceContext& slice, OrcMbRows& neighbours, OrcRowDriver& driver);
void OrcDecSliceLoopCavlc(const OrcSliceContext& slice, OrcMbRows& neighbours, OrcRowDriver& driver);

// Adds a finished macroblock to the statistics of the decode-cost model.
void OrcPicStatsAccumulateMb(OrcPicStats& stats, const OrcMbRecord& mb, int qp, uint32_t bits);

}  // namespace orcane
