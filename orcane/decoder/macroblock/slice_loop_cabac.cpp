/*
 * Runs a slice's rows with the CABAC decoder; the driver decides which thread parses.
 */
#include "orcane/decoder/macroblock/cabac_parser.h"
#include "orcane/decoder/macroblock/slice_loop.h"

namespace orcane {

void OrcDecSliceLoopCabac(const OrcSliceContext& slice, OrcMbRows& neighbours, OrcRowDriver& driver) {
  OrcDecRunSliceLoop<OrcCabacDecoder>(slice, neighbours, driver);
}

}  // namespace orcane
