/*
 * Answers questions about a decoder's first SPS, its stored pictures and compressed samples,
 * without decoding a picture. The plain getters go through FirstSpsValue, which deals with a null
 * decoder. The two functions that look up a sample id work on the decoder's own picture store and
 * can change what is output later. The two that read a sample load it into local buffers, so the
 * decoder's current sample and its units stay as they are.
 */
#include "orcane/api/decoder_queries.h"

#include <algorithm>

#include "orcane/api/decoder_handle.h"
#include "orcane/decoder/pictures/output_order.h"

namespace orcane {
namespace {

// Goes by the first slice of the first picture, so the second field of a sample has no say in the
// type or the slice count. The sample must hold a picture.
void Summarise(const OrcCodedSample& sample, OrcSampleSummary& summary) {
  const OrcCodedPicture& picture = sample.pictures.front();
  const OrcSliceHeader& header = picture.slices.front().header;
  summary.isIntra = header.Type() == kSliceI;
  summary.isP = header.Type() == kSliceP;
  summary.isB = header.Type() == kSliceB;
  summary.isReference = header.IsReference();
  summary.sliceCount = static_cast<int>(picture.slices.size());

  // A sum of 0 stands for a sample without PPS units. For sums of 500, 0, 500 and 620 in turn, the
  // first and the last count as changes, and those samples are not skippable even if nothing
  // refers to them. The comparison must come before lastPpsByteSum is updated.
  const bool changesPps = sample.ppsByteSum != 0 && sample.ppsByteSum != summary.lastPpsByteSum;
  summary.skippable = !header.IsReference() && !changesPps;
  if (changesPps) summary.lastPpsByteSum = sample.ppsByteSum;
  if (summary.firstPpsByteSum == 0) summary.firstPpsByteSum = sample.ppsByteSum;
}

template <class Field>
int FirstSpsValue(const OrcDecoder* decoder, Field field) {
  return decoder ? static_cast<int>(field(decoder->FirstSps())) : 0;
}

}  // namespace

OrcPicGeometry OrcApiDecoderGeometry(const OrcDecoder& decoder) { return OrcDecPictureGeometry(decoder.FirstSps()); }

// True means that the SPS allows no fields. A null decoder gives false, just as an SPS that allows
// them does.
bool OrcApiDecoderFieldFlag(const OrcDecoder* decoder) {
  return FirstSpsValue(decoder, [](const OrcSps& sps) { return sps.frame_mbs_only_flag; }) != 0;
}

int OrcApiDecoderChromaLocTop(const OrcDecoder* decoder) {
  return FirstSpsValue(decoder, [](const OrcSps& sps) { return sps.vui.chroma_sample_loc_type_top_field; });
}

int OrcApiDecoderChromaLocBottom(const OrcDecoder* decoder) {
  return FirstSpsValue(decoder, [](const OrcSps& sps) { return sps.vui.chroma_sample_loc_type_bottom_field; });
}

int OrcApiDecoderWidthInMbs(const OrcDecoder* decoder) {
  return FirstSpsValue(decoder, [](const OrcSps& sps) { return sps.PicWidthInMbs(); });
}

int OrcApiDecoderHeightInMapUnits(const OrcDecoder* decoder) {
  return FirstSpsValue(decoder, [](const OrcSps& sps) { return sps.PicHeightInMapUnits(); });
}

void OrcApiDefaultTiming(OrcQualityRequest& request) { request = {}; }

bool OrcApiAnySpsInterlaced(const OrcDecoder& decoder) {
  const std::span<const OrcSps> sets = decoder.headers.store.SequenceSets();
  return std::any_of(sets.begin(), sets.end(), [](const OrcSps& sps) { return !sps.frame_mbs_only_flag; });
}

bool OrcApiIsReferenceFrame(OrcDecoder& decoder, uint32_t sampleId) {
  // The last argument leaves alpha pictures out of the search.
  OrcDecodedPicture* picture = OrcDpbFindBySampleId(decoder.driver.Store().Dpb(), sampleId, false);
  if (!picture) return false;
  // Set whatever the answer is, so asking takes the picture out of the output order until
  // OrcApiReleaseFrame reinstates it.
  picture->outputDone = true;
  // Short-term and long-term marks count together, but they must cover each decoded field: a frame
  // with just its top field still marked gives false.
  return Includes(picture->shortTermFields | picture->longTermFields, picture->decodedFields);
}

OrcStatus OrcApiReleaseFrame(OrcDecoder& decoder, uint32_t sampleId) {
  return BufMgtReinstate(decoder.driver.Store().Dpb(), sampleId) ? OrcOk : OrcErrPictureNotFound;
}

OrcStatus OrcApiSplitSampleOnly(std::span<const uint8_t> sample, OrcNalFormat format, int frameSizeInMbs,
                                OrcSliceKind& kind) {
  OrcBuffer<uint8_t> copy;
  OrcNalList units;
  // There is no decoder to take the kernels from, so the process-wide level is used.
  ORC_TRY(OrcApiLoadSample(sample, format, frameSizeInMbs, copy, units, OrcSimdLevel()));
  for (const std::span<const uint8_t> unit : units.Units()) {
    const OrcNalType type = NalTypeOf(unit);
    // Parameter sets, SEI and other units before the first slice are passed over. If no slice
    // follows, `kind` is left as the caller had it.
    if (type != kNalSlice && type != kNalIdrSlice && type != kNalAuxiliarySlice) continue;
    kind = {type == kNalIdrSlice, NalRefIdcOf(unit.front())};
    return OrcOk;
  }
  return OrcErrBadData;
}

OrcStatus OrcApiProbeFirstSlice(const OrcDecoder& decoder, std::span<const uint8_t> sample, OrcSampleSummary& summary) {
  return CatchNoMemory([&] {
    OrcBuffer<uint8_t> copy;
    OrcNalList units;
    ORC_TRY(OrcApiLoadSample(sample, OrcNalFormat::kAnnexB, decoder.FirstSps().FrameSizeInMbs(), copy, units,
                             decoder.simd));

    // Parsing stores parameter sets and SEI data in the headers it is given, so it works on a
    // copy. A failed allocation here becomes a status through CatchNoMemory.
    const auto headers = std::make_unique<OrcStreamHeaders>(decoder.headers);
    headers->store.activeSpsId = headers->store.activeSpsId.value_or(0);  // inter slices are wanted from the start
    OrcCodedSample coded;
    ORC_TRY(OrcApiDecodeDispatchNals(units, false, *headers, coded));
    // Summarise takes the first picture without asking whether there is one.
    if (coded.pictureCount == 0) return OrcErrBadData;
    Summarise(coded, summary);
    return OrcOk;
  });
}

}  // namespace orcane
