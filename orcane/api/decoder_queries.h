// Questions that a caller may put to a decoder, or about a sample, besides decoding it.

#pragma once

#include <cstdint>
#include <span>

#include "orcane/api/decoder.h"

namespace orcane {

inline constexpr OrcStatus OrcErrPictureNotFound = -12349;

// Of the SPS that the decoder was made for.
OrcPicGeometry OrcApiDecoderGeometry(const OrcDecoder& decoder);

// Of the same SPS; 0 for a null decoder. The sizes are those of the pictures that the decoder makes.
bool OrcApiDecoderFieldFlag(const OrcDecoder* decoder);  // frame_mbs_only_flag
int OrcApiDecoderChromaLocTop(const OrcDecoder* decoder);
int OrcApiDecoderChromaLocBottom(const OrcDecoder* decoder);
int OrcApiDecoderWidthInMbs(const OrcDecoder* decoder);
int OrcApiDecoderHeightInMapUnits(const OrcDecoder* decoder);

// The quality request that asks for nothing, as OrcApiDecodeSample takes a sample without one.
void OrcApiDefaultTiming(OrcQualityRequest& request);

// Whether any stored SPS allows fields.
bool OrcApiAnySpsInterlaced(const OrcDecoder& decoder);

// Whether all that was decoded from that sample is still used for reference. The picture then counts as shown.
bool OrcApiIsReferenceFrame(OrcDecoder& decoder, uint32_t sampleId);

// Lets the picture of that sample be output again, if it is still held.
[[nodiscard]] OrcStatus OrcApiReleaseFrame(OrcDecoder& decoder, uint32_t sampleId);

struct OrcSliceKind {
  bool isIdr = false;
  int nalRefIdc = 0;
};

// Looks no further than the header byte of the first slice. OrcErrBadData when there is none.
[[nodiscard]] OrcStatus OrcApiSplitSampleOnly(std::span<const uint8_t> sample, OrcNalFormat format, int frameSizeInMbs,
                                              OrcSliceKind& kind);

// Keep one summary for a stream.
struct OrcSampleSummary {
  bool isIntra = false;
  bool isP = false;
  bool isB = false;
  bool isReference = false;
  int sliceCount = 0;
  uint32_t firstPpsByteSum = 0;  // of the PPS units of the first sample that had any
  uint32_t lastPpsByteSum = 0;   // and of the last
  bool skippable = false;        // no later sample needs its picture or its PPS
};

// Reads an Annex B sample up to its slice headers, and leaves the decoder as it is.
[[nodiscard]] OrcStatus OrcApiProbeFirstSlice(const OrcDecoder& decoder, std::span<const uint8_t> sample,
                                              OrcSampleSummary& summary);

}  // namespace orcane
