// What a decoder is made of. For the files that implement its interface, and for tests.

#pragma once

#include <array>

#include "orcane/api/decoder.h"
#include "orcane/decoder/output/output_stage.h"
#include "orcane/decoder/picture_driver.h"

namespace orcane {

// The first macroblocks of some slices of one picture.
struct OrcSliceAddressList {
  size_t count = 0;
  std::array<uint16_t, kOrcMaxSlices> addresses{};
};

// What the last sample has already written to its caller's buffer.
struct OrcHandOff {
  const OrcDecodedPicture* picture = nullptr;
  const uint8_t* plane0 = nullptr;
  OrcStructure fields = kNoField;
};

struct OrcDecoder {
  explicit OrcDecoder(OrcSimd simd) : simd(simd), outputStage(simd) {}

  OrcSimd simd;  // The kernels of all that it does, as the process-wide switch had them when it was created.
  OrcDecoderOptions options;
  OrcStreamHeaders headers;
  OrcPictureDriver driver;
  OrcOutputStage outputStage;

  // The current sample, unescaped and padded for the bit reader, and what it holds.
  OrcBuffer<uint8_t> sampleCopy;
  OrcNalList units;
  OrcCodedSample sample;

  OrcHandOff handOff;
  bool wasFieldPicture = false;
  OrcSliceAddressList intraSlices;
  OrcSliceAddressList skipSlices;

  OrcBuffer<uint8_t> wholeFrame;  // for output into a buffer that is smaller than the coded frame

  // The SPS that the decoder was made for.
  const OrcSps& FirstSps() const { return headers.store.SequenceSets().front(); }
};

// Copies the sample into `copy`, and splits and unescapes it there.
[[nodiscard]] OrcStatus OrcApiLoadSample(std::span<const uint8_t> sample, OrcNalFormat format, int frameSizeInMbs,
                                         OrcBuffer<uint8_t>& copy, OrcNalList& units, OrcSimd simd);

// The caller's buffer as the writers see it, when it has room for the whole coded frame.
std::optional<OrcOutputTarget> OrcApiDirectTarget(const OrcOutputBuffer& buffer, const OrcPicGeometry& geometry,
                                                  bool auxiliary);

}  // namespace orcane
