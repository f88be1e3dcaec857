// The decoder's interface. For each sample call OrcApiDecodeSample and then OrcApiDecodeAndOutput. Nothing is held
// back, so pictures come out in decoding order. One thread at a time uses a decoder.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orcane/common/block.h"
#include "orcane/common/nal.h"
#include "orcane/decoder/output/row_writers.h"
#include "orcane/decoder/syntax/geometry.h"
#include "orcane/os/status.h"

namespace orcane {

// The picture found precedes the one at which decoding began, so it lacks references and is not shown.
inline constexpr OrcStatus OrcErrNotForOutput = -12350;

inline constexpr int kMaxDecoderThreads = 64;

struct OrcDecoder;
void OrcApiDecoderDestroy(OrcDecoder* decoder);

struct OrcDecoderDeleter {
  void operator()(OrcDecoder* decoder) const { OrcApiDecoderDestroy(decoder); }
};
using OrcDecoderPtr = std::unique_ptr<OrcDecoder, OrcDecoderDeleter>;

// The three lists of a decoder configuration record, as NAL units without emulation-prevention bytes.
struct OrcParameterSets {
  using Units = std::vector<std::vector<uint8_t>>;
  Units sps;
  Units pps;
  Units spsExtensions;
};

// Switches of a decoder, one bit each.
enum OrcDecodeOption : uint32_t {
  kOrcDecodeOptKeepIntraSlices = 0x4,       // for OrcApiIntraSliceList
  kOrcDecodeOptKeepSkipSlices = 0x8,        // for OrcApiSkipSliceList
  kOrcDecodeOptIgnoreDitherControl = 0x10,  // samples are not searched for the dither-control tag
};

struct OrcDecodeOptionFlags {
  uint32_t word = 0;
};

constexpr void OrcApiDecodeOptSet(OrcDecodeOptionFlags& flags, OrcDecodeOption option) { flags.word |= option; }
constexpr bool OrcApiDecodeOptHas(OrcDecodeOptionFlags flags, OrcDecodeOption option) {
  return (flags.word & option) != 0;
}

struct OrcDecoderOptions {
  int threads = 0;  // with the caller's; 0 for one per processor. At most kMaxDecoderThreads are used.
  int initialPictures = 1;
  OrcDecodeOptionFlags flags;
  uint8_t frameRate = 0;  // turns on the decode-cost model
};

// The first SPS fixes the size of every picture. Fails with the status of the first set that is refused.
[[nodiscard]] OrcStatus OrcApiDecoderCreate(OrcDecoderPtr& decoder, const OrcParameterSets& sets,
                                            const OrcDecoderOptions& options);

// For a caller that has no decoder yet. `sps` has no emulation-prevention bytes.
[[nodiscard]] OrcStatus OrcApiParseSpsGeometry(std::span<const uint8_t> sps, OrcPicGeometry& geometry);

// Whether the decoder can go on with these sets: they are sound, and their SPS have the profiles, levels and sizes of
// its own. Any sets match a null decoder.
bool OrcApiDecoderParamSetsMatch(const OrcDecoder* decoder, const OrcParameterSets& sets);

// Takes the sets in place of those with the same ids, or nothing when one is refused or the size changes.
[[nodiscard]] OrcStatus OrcApiDecoderAdoptParamSets(OrcDecoder& decoder, const OrcParameterSets& sets);

// The caller's memory for one frame. The coded frame is written from its top left corner on, as far as it fits.
struct OrcOutputBuffer {
  OrcOutputLayout layout = kBiplanarLayout;  // a full-range stream is converted to video range when it is packed
  Block<uint8_t> plane0;                     // luma, packed pixels, or the alpha plane of an auxiliary picture
  Block<uint8_t> plane1;                     // CbCr of the biplanar layout
  int rows = 0;                              // of plane 0
  const uint8_t* lumaTable = nullptr;        // 256 entries through which luma is mapped, or null

  // The pixels that the caller shows, from the first on; 0 for the size of the crop window. A buffer that shows more
  // than lies right of or below the window's corner shows the coded picture from its own edge on that side, as a
  // description that declares the uncropped size asks.
  int width = 0;
  int height = 0;
};

// Trades quality for speed.
struct OrcQualityRequest {
  int32_t level = INT32_MAX;  // below 138, non-reference slices of a low QP go without deblocking
  bool deblockAll = true;     // overrides `level`, and lets deblocking on output filter at every QP
  int32_t limit = 0x10000;    // above 0x10000 the dither-control tag is ignored
};

enum class OrcAlphaMode {
  kOff,
  kAlphaOnly,  // primary pictures are entered but not decoded
  kBoth,
};

struct OrcSampleRequest {
  OrcNalFormat format = OrcNalFormat::kLength4;

  // The caller's name for the sample, or 0. Pictures whose numbers lie far from it are given up.
  uint32_t sampleId = 0;

  bool ignoreSliceErrors = false;
  bool reset = false;  // an intra picture drops all pictures before it in its GOP
  std::optional<OrcQualityRequest> quality;

  // With an alpha mode each sample is passed twice, the second time for its auxiliary picture.
  OrcAlphaMode alphaMode = OrcAlphaMode::kOff;
  bool alphaPass = false;

  // The buffer that the next OrcApiDecodeAndOutput will get, if it is known: the picture is then written while it is
  // decoded, which is faster. The caller leaves the memory alone in between.
  const OrcOutputBuffer* output = nullptr;
};

// Decodes a frame, a field or a pair of fields. Macroblocks that no sound slice covers are concealed, so there may be
// a picture to output after a failure too. A sample with a number does not fail for slices that were concealed.
[[nodiscard]] OrcStatus OrcApiDecodeSample(OrcDecoder& decoder, std::span<const uint8_t> sample,
                                           const OrcSampleRequest& request);

// What the last picture was made of: field_pic_flag, and, if the options ask for them, the address of the first
// macroblock of each slice that had only intra macroblocks, and of each that had only skipped ones.
bool OrcApiWasFieldPicture(const OrcDecoder& decoder);
std::span<const uint16_t> OrcApiIntraSliceList(const OrcDecoder& decoder);
std::span<const uint16_t> OrcApiSkipSliceList(const OrcDecoder& decoder);

struct OrcOutputRequest {
  std::optional<uint32_t> sampleId;  // the picture of that sample, instead of the next in output order
  bool alphaPass = false;            // an auxiliary picture

  // A frame that was coded as fields comes as two pictures of half its height, one for each call, and not interleaved.
  // The earlier field comes first; with a `sampleId`, the one of this parity comes.
  bool separateFields = false;
  int parity = 0;

  bool continueOnError = false;  // a picture that cannot be written is passed over with OrcOk
};

struct OrcOutputInfo {
  bool pictureWritten = false;
  bool notForOutput = false;  // see OrcErrNotForOutput
  uint32_t sampleId = 0;
  OrcPicGeometry geometry;  // in rows of the field, for a separate field
  bool concealed = false;
  bool singleField = false;   // a separate field, or the only one of its frame so far, with its lines doubled
  bool bottomField = false;   // and this is the one
  bool fieldsDiffer = false;  // in their order counts
  bool bottomFirst = false;
};

// Writes the next picture, if there is one. A picture is offered once, whether or not it could be written; one that
// was a single field is offered again when its second field has arrived.
[[nodiscard]] OrcStatus OrcApiDecodeAndOutput(OrcDecoder& decoder, const OrcOutputBuffer& buffer, OrcOutputInfo& info,
                                              const OrcOutputRequest& request = {});

// Describes the picture that OrcApiDecodeAndOutput would find, and leaves it waiting.
std::optional<OrcOutputInfo> OrcApiPeekOutput(OrcDecoder& decoder, const OrcOutputRequest& request = {});

}  // namespace orcane
