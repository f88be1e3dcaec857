// From a compressed sample to its decoded picture.

#include <algorithm>

#include "orcane/api/decoder_handle.h"
#include "orcane/common/mode_word.h"

namespace orcane {
namespace {

constexpr int32_t kFullQualityLevel = 138;
// A quality request with a limit above this turns the sample's dither control off.
constexpr int32_t kMaxLimitForDitherControl = 0x10000;
constexpr int kOutputQpThreshold = 25;

// The last tag of a sample decides.
OrcDitherControlTag FindDitherControl(OrcNalList& units) {
  OrcDitherControlTag control;
  // A unit without a tag keeps what was found before it, and a sample without any yields the
  // default tag.
  for (const std::span<const uint8_t> unit : units.Units()) control = OrcSeiFindDitherTag(unit).value_or(control);
  control.ditherOutput &= OrcPreModeWordGetLow() == 0;
  return control;
}

// The units must be loaded already, because the dither control is searched for in them. Slice
// headers are not needed yet.
OrcPictureRequest MakePictureRequest(OrcDecoder& decoder, const OrcSampleRequest& request) {
  // The alpha pass counts only when an alpha mode is on. In the mode kAlphaOnly the other pass
  // still runs, but with skipSamples set.
  const bool alpha = request.alphaMode != OrcAlphaMode::kOff;
  OrcPictureRequest picture{.sampleId = request.sampleId,
                            .resetAtIntra = request.reset,
                            .auxiliary = alpha && request.alphaPass,
                            .skipSamples = request.alphaMode == OrcAlphaMode::kAlphaOnly && !request.alphaPass,
                            .outputQpThreshold = kOutputQpThreshold};
  bool honourControl = !alpha && !OrcApiDecodeOptHas(decoder.options.flags, kOrcDecodeOptIgnoreDitherControl);
  if (const std::optional<OrcQualityRequest>& quality = request.quality) {
    honourControl &= quality->limit <= kMaxLimitForDitherControl;
    if (quality->deblockAll) {
      // deblockAll outranks the level, so qpThreshold keeps its default here.
      picture.outputQpThreshold = 0;
    } else if (quality->level < kFullQualityLevel) {
      // The further the level lies below 138, the higher the threshold: 100 gives 38 / 4 = 9 and
      // 135 gives 0. Levels under -138 are raised to it, which caps the threshold at 276 / 4 = 69.
      picture.qpThreshold = (kFullQualityLevel - std::max(quality->level, -kFullQualityLevel)) / 4;
    }
  }
  if (honourControl) picture.control = FindDitherControl(decoder.units);
  return picture;
}

// Starts both lists afresh for each decoded picture, so after a sample of two fields they describe
// the second. The arrays hold kOrcMaxSlices entries and `append` does not check, so the driver
// must not report more jobs than that.
void NoteSlices(OrcDecoder& decoder) {
  const auto append = [](OrcSliceAddressList& list, int address) {
    list.addresses[list.count++] = static_cast<uint16_t>(address);
  };
  const OrcDecodeOptionFlags flags = decoder.options.flags;
  const bool keepIntra = OrcApiDecodeOptHas(flags, kOrcDecodeOptKeepIntraSlices);
  const bool keepSkip = OrcApiDecodeOptHas(flags, kOrcDecodeOptKeepSkipSlices);
  decoder.intraSlices.count = decoder.skipSlices.count = 0;
  for (const OrcSliceJob& job : decoder.driver.SliceJobs()) {
    // A slice that failed is listed nowhere, since its flags say nothing about what the picture
    // shows.
    if (job.result.status != OrcOk) continue;
    if (job.result.allIntra && keepIntra) append(decoder.intraSlices, job.FirstMb());
    if (job.result.allSkip && keepSkip) append(decoder.skipSlices, job.FirstMb());
  }
}

// Decodes the frame or the fields of the sample, and sums up what became of them.
OrcPictureResult OrcDecDecodePictureStart(OrcDecoder& decoder, OrcPictureRequest request,
                                          const OrcOutputBuffer* output) {
  // Starts from the status of parsing, so an error found there is reported ahead of one from
  // decoding.
  OrcPictureResult total{.sliceStatus = decoder.sample.sliceStatus};
  for (const OrcCodedPicture& coded : decoder.sample.Pictures()) {
    const OrcSliceHeader& header = coded.slices.front().header;
    std::optional<OrcOutputTarget> target;
    if (output) target = OrcApiDirectTarget(*output, OrcDecPictureGeometry(coded.sps), request.auxiliary);
    // Points to a local of this round, so it is set anew for each picture. It is null when the
    // caller gave no buffer or one too small for the coded picture.
    request.output = target ? &*target : nullptr;

    const OrcPictureResult result = decoder.driver.OrcDecDecodePicture(coded, request);
    // Both statuses are kept before the check for a picture, or a failure that yields none would
    // go unreported.
    KeepFirstFailure(total.status, result.status);
    KeepFirstFailure(total.sliceStatus, result.sliceStatus);
    if (!result.picture) continue;
    decoder.wasFieldPicture = header.field_pic_flag;
    NoteSlices(decoder);

    if (total.picture && total.picture != result.picture) {
      // The fields turned out to be no pair. A sample shows one frame, so the second waits for its own partner.
      result.picture->outputDone = true;
      // The second picture may have been written over the first in the same buffer, so nothing
      // there counts as done.
      decoder.handOff = {};
    } else {
      total.picture = result.picture;
      if (result.handedOff) {
        // The fields add up over the sample: after a top and a bottom field of one picture, output
        // has neither left to write.
        decoder.handOff = {result.picture, output->plane0.data, decoder.handOff.fields | header.Structure()};
      }
    }
  }
  return total;
}

}  // namespace

OrcStatus OrcApiLoadSample(std::span<const uint8_t> sample, OrcNalFormat format, int frameSizeInMbs,
                           OrcBuffer<uint8_t>& copy, OrcNalList& units, OrcSimd simd) {
  // With some room to spare, so that samples of growing size do not each allocate.
  const size_t needed = sample.size() + kBitReaderPadding;
  // A sample that needs 1000 bytes gets 1250, and the next may need up to 1250 before the buffer
  // grows again.
  if (copy.size() < needed) ORC_TRY(copy.Allocate(needed + needed / 4));
  // The bit reader may read past the end of the sample. The padding is cleared at each load
  // because a longer sample may have left its bytes there.
  std::fill_n(std::copy(sample.begin(), sample.end(), copy.begin()), kBitReaderPadding, 0);

  // The units are views into `copy`, so they are good only until it is filled again or freed. The
  // size limit grows with the frame, by kMaxSampleBytesPerMb for each macroblock.
  ORC_TRY(OrcNalSplit(units, copy.span().first(sample.size()), format, kMaxSampleBytesPerMb * frameSizeInMbs, simd));
  for (std::span<uint8_t>& unit : units.Units()) unit = OrcNalUnescape(unit, simd);
  return OrcOk;
}

OrcStatus OrcApiDecodeSample(OrcDecoder& decoder, std::span<const uint8_t> sample, const OrcSampleRequest& request) {
  // Cleared first, so that a sample that fails early leaves no claim about an older buffer.
  decoder.handOff = {};
  const int frameSizeInMbs = decoder.FirstSps().FrameSizeInMbs();
  ORC_TRY(OrcApiLoadSample(sample, request.format, frameSizeInMbs, decoder.sampleCopy, decoder.units, decoder.simd));

  OrcPictureRequest picture = MakePictureRequest(decoder, request);
  ORC_TRY(CatchNoMemory(
      [&] { return OrcApiDecodeDispatchNals(decoder.units, picture.auxiliary, decoder.headers, decoder.sample); }));
  // Has to follow the parsing above, which reads the SEI units of this very sample.
  picture.noise = decoder.headers.sei.noiseTag;

  const OrcPictureResult result = OrcDecDecodePictureStart(decoder, picture, request.output);
  // Slice errors are overlooked only if there is a picture to show. A nonzero sample id asks for
  // that just as ignoreSliceErrors does.
  const bool forgiven = result.picture && (request.ignoreSliceErrors || request.sampleId != 0);
  return result.sliceStatus != OrcOk && !forgiven ? result.sliceStatus : result.status;
}

bool OrcApiWasFieldPicture(const OrcDecoder& decoder) { return decoder.wasFieldPicture; }

// A view into the decoder, overwritten when the next picture is decoded. It is empty unless
// kOrcDecodeOptKeepIntraSlices is set.
std::span<const uint16_t> OrcApiIntraSliceList(const OrcDecoder& decoder) {
  return std::span(decoder.intraSlices.addresses).first(decoder.intraSlices.count);
}

std::span<const uint16_t> OrcApiSkipSliceList(const OrcDecoder& decoder) {
  return std::span(decoder.skipSlices.addresses).first(decoder.skipSlices.count);
}

}  // namespace orcane
