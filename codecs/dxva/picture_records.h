// What the card is told about a picture, in the H.264 records of DXVA2.

#pragma once

#include <optional>
#include <span>

#include "codecs/dxva/dxva2.h"
#include "codecs/dxva/rlm.h"

namespace kestrix::dxva {

// A slice that has been copied into the bitstream buffer.
struct SubmittedSlice : AVC_Slice {
  uint32_t dataLocation;  // of its three-byte start code
  uint32_t dataSize;      // with that start code
  uint16_t headerBits;    // after the NAL unit header, without emulation-prevention bytes
};

struct SubmittedPicture {
  const AVC_SPS& sps;
  const AVC_PPS& pps;
  std::span<const SubmittedSlice> slices;
  int32_t surfaceIndex;
  AVC_OrderCounts counts;
  AVC_References references;
};

DXVA_PicParams_H264 fillPictureParameters(const SubmittedPicture& picture);

// Streams with other matrices are not accepted.
DXVA_Qmatrix_H264 FlatQuantizationMatrix();

DXVA_Slice_H264_Short ShortSliceControl(const SubmittedSlice& slice);

// The lists hold surface indices, or else positions in RefFrameList. Nothing when they cannot be reordered.
std::optional<DXVA_Slice_H264_Long> LongSliceControl(const SubmittedPicture& picture, const SubmittedSlice& slice,
                                                     bool listsHoldSurfaces);

}  // namespace kestrix::dxva
