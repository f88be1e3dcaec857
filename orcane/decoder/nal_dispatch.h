// Takes in the NAL units of one sample: stores its parameter sets and messages, and sorts its slices into pictures.

#pragma once

#include <array>
#include <span>
#include <vector>

#include "orcane/common/nal_list.h"
#include "orcane/decoder/syntax/sei_parser.h"
#include "orcane/decoder/syntax/slice_header_parser.h"

namespace orcane {

// The slices of a frame or a field, in the order of the stream. All of them agree with the first.
struct OrcCodedPicture {
  OrcSps sps;
  std::vector<OrcParsedSlice> slices;
};

// A frame, a field, or two fields of opposite parity. It refers to the sample's bytes.
struct OrcCodedSample {
  std::array<OrcCodedPicture, 2> pictures;
  size_t pictureCount = 0;
  OrcStatus sliceStatus = OrcOk;  // why the first slice that is in neither picture was left out
  uint32_t ppsByteSum = 0;

  std::span<const OrcCodedPicture> Pictures() const { return {pictures.data(), pictureCount}; }
};

// What the units of a stream leave behind.
struct OrcStreamHeaders {
  OrcParamSetStore store;
  OrcSeiState sei;
  bool primaryIdr = false;  // the last primary slice was one of an IDR picture
};

// Handles a unit that is no slice. A message that cannot be interpreted is skipped: none is needed for decoding.
[[nodiscard]] OrcStatus OrcDecHandleHeaderNal(std::span<const uint8_t> unit, OrcStreamHeaders& headers);

// Collects the primary slices, or with `auxiliary` the auxiliary ones. Redundant slices are dropped, and so are inter
// slices before the stream has shown where decoding may begin. Returns the first failure of a parameter set, or
// OrcErrBadData for more slices than a frame has macroblocks.
// The units are unescaped, and the last is followed by the bit reader's padding. May throw std::bad_alloc.
[[nodiscard]] OrcStatus OrcApiDecodeDispatchNals(OrcNalList& units, bool auxiliary, OrcStreamHeaders& headers,
                                                 OrcCodedSample& sample);

}  // namespace orcane
