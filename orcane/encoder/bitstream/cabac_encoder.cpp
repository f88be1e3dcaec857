/*
 * Holds the parts of the arithmetic coder that run outside the loop over bins: start, context
 * set-up, flush, the copy for counting, and the output of queued bits with their carry. A coder is
 * started on a writer, fed bins, and flushed after the terminating bin.
 */
#include "orcane/encoder/bitstream/cabac_encoder.h"

#include <algorithm>

#include "orcane/common/arithmetic.h"

namespace orcane {

void OrcCabacPutWithCarry(OrcBitWriter& writer, uint64_t bits, uint32_t count) {
  // The code word is a fraction below one, so a carry ends inside the slice data.
  if (bits >> count) {
    // A byte that wraps to 0 passes the carry on: 12 FF FF becomes 13 00 00.
    uint8_t* byte = writer.current - 1;
    while (++*byte == 0) --byte;
  }
  OrcBitsPut(writer, bits & ((uint64_t{1} << count) - 1), count);
}

OrcCabacEncoder<OrcCabacOutput> OrcCabacEncStart(OrcBitWriter& writer, OrcCabacContexts& contexts) {
  while (writer.pendingCount != 0) OrcBitsWriteFlag(writer, true);
  return {.output = {.writer = &writer}, .contexts = contexts.data()};
}

void OrcCabacEncInitContexts(OrcCabacContexts& contexts, OrcSliceType sliceType, int cabacInitIdc, int sliceQp) {
  OrcCabacInitContexts(IsIntraSliceType(sliceType), cabacInitIdc, Clip3(0, 51, sliceQp), contexts);
}

void OrcCabacEncFlush(OrcCabacEncoder<OrcCabacOutput>& encoder) {
  const OrcCabacOutput& output = encoder.output;
  // Of the nine register bits only the top one goes out, behind the queued ones.
  OrcCabacPutWithCarry(*output.writer, output.low >> (OrcCabacOutput::kRegisterBits - 1), output.queued + 1);
}

OrcCabacEncoder<OrcCabacTally> OrcCabacEncCopy(const OrcCabacEncoder<OrcCabacOutput>& source,
                                               OrcCabacContexts& scratch) {
  // Bins that are only counted still adapt contexts, so they need states of their own.
  std::copy_n(source.contexts, scratch.size(), scratch.begin());
  return {.output = {}, .range = source.range, .contexts = scratch.data()};
}

}  // namespace orcane
