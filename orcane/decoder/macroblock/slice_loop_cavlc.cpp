/*
 * Runs a slice's rows with the CAVLC parser, in a frame with MBAFF or without.
 */
#include "orcane/decoder/macroblock/cavlc_parser.h"
#include "orcane/decoder/macroblock/slice_loop.h"

namespace orcane {

void OrcDecSliceLoopCavlc(const OrcSliceContext& slice, OrcMbRows& neighbours, OrcRowDriver& driver) {
  OrcDecRunSliceLoop<OrcCavlcParser>(slice, neighbours, driver);
}

}  // namespace orcane
