// The hardware decoder's own parser of H.264 headers. Slice data is left to the card.

#pragma once

#include <array>
#include <span>

#include "codecs/dxva/rbsp.h"
#include "codecs/dxva/syntax.h"

namespace kestrix::dxva {

inline constexpr std::array<uint8_t, 4> kStartCode = {0, 0, 0, 1};

// For each NAL unit call setBuffer, readNalUnitHeader and then one of the parsers.
class AVC_RBSP : public RBSP_new {
 public:
  // A start code and one NAL unit.
  void setBuffer(std::span<const uint8_t> bytes) { RBSP_new::setBuffer(bytes, true); }

  // False unless a start code of three or four bytes stands at the reading position.
  bool readNalUnitHeader(AVC_NALHeader& nal);

  // The reader remembers the record under its id, so the record must outlive it. Slice group map type 6 is refused.
  bool parseSeqParameterSet(AVC_SPS& sps);
  bool parsePicParameterSet(AVC_PPS& pps);

  // Fills slice.header and stops at slice_data(). `first` is the picture's first slice, with which this one must agree,
  // or null for that slice itself. SP and SI slices are refused, and slice_group_change_cycle is not read.
  bool parseSliceHeader(AVC_Slice& slice, const AVC_Slice* first);

 private:
  bool findStartCode();

  // Null for a set that is absent or has failed.
  const AVC_SPS* findSps(uint32_t id) const;
  const AVC_PPS* findPps(uint32_t id) const;

  std::array<const AVC_SPS*, 32> spsTable_{};
  std::array<const AVC_PPS*, 256> ppsTable_{};
};

}  // namespace kestrix::dxva
