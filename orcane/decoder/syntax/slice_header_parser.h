// The parser of the slice header (H.264 7.3.3).

#pragma once

#include <cstdint>
#include <span>

#include "orcane/common/slice_header.h"
#include "orcane/decoder/bit_reader.h"
#include "orcane/decoder/syntax/param_set_store.h"

namespace orcane {

struct OrcSliceParseOptions {
  // Reads an auxiliary slice as an I slice of a primary picture, of an IDR picture when `primaryIdr` is set.
  bool auxiliaryAsPrimary = false;
  bool primaryIdr = false;
  bool noDeblocking = false;  // makes disable_deblocking_filter_idc 1 whatever is coded
};

// A slice as far as its data. It has its own copy of the PPS, which a later unit of the same picture may replace.
struct OrcParsedSlice {
  OrcSliceHeader header;
  OrcPps pps;
  OrcBitReader data;  // at the first bit of slice_data()
};

// Checks every value that is later used as an index or a shift. OrcErrBadData for what is malformed or refers to a
// parameter set that is not stored; OrcErrFormat for SP and SI slices.
// The unit is unescaped and followed by the bit reader's padding.
[[nodiscard]] OrcStatus OrcParseSliceHeader(std::span<const uint8_t> unit, const OrcParamSetStore& store,
                                            const OrcSliceParseOptions& options, OrcParsedSlice& slice);

}  // namespace orcane
