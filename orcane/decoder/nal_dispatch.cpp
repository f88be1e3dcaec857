/*
 * Walks the units of a sample in stream order, since a slice is parsed with the parameter sets
 * stored so far. Slices are appended to the picture they match or begin a new one; other units
 * update the stream's headers. A failed unit does not stop the walk: the first slice failure stays
 * in the sample, while the first header failure is returned.
 */
#include "orcane/decoder/nal_dispatch.h"

#include <numeric>

namespace orcane {
namespace {

bool IsWantedSlice(OrcNalType type, bool auxiliary) {
  return auxiliary ? type == kNalAuxiliarySlice : type == kNalSlice || type == kNalIdrSlice;
}

// A second picture must be the opposite field of the first: bottom after top passes, while top
// after top or a field after a frame does not.
bool CanBeginPicture(const OrcCodedSample& sample, const OrcSliceHeader& header) {
  if (sample.pictureCount != 1) return sample.pictureCount == 0;
  return header.field_pic_flag && sample.pictures[0].slices.front().header.Structure() == ~header.Structure();
}

OrcStatus AddToPicture(OrcCodedSample& sample, const OrcParsedSlice& slice, const OrcSps& sps) {
  for (OrcCodedPicture& picture : std::span(sample.pictures).first(sample.pictureCount)) {
    // The parameter set is compared by content, so a slice under a changed SPS does not join.
    if (!IsSamePicture(picture.slices.front().header, slice.header) || picture.sps != sps) continue;
    picture.slices.push_back(slice);
    return OrcOk;
  }
  if (!CanBeginPicture(sample, slice.header)) return OrcErrBadData;
  OrcCodedPicture& picture = sample.pictures[sample.pictureCount];
  picture.sps = sps;
  // Also discards the slices of an earlier sample, because starting a sample resets just
  // pictureCount.
  picture.slices.assign(1, slice);
  ++sample.pictureCount;
  return OrcOk;
}

// `started` says whether decoding may begin here, and is set by an intra slice.
OrcStatus OrcDecHandleSliceNal(std::span<const uint8_t> unit, bool& started, OrcStreamHeaders& headers,
                               OrcCodedSample& sample) {
  OrcParsedSlice slice;
  const OrcSliceParseOptions options{.auxiliaryAsPrimary = true, .primaryIdr = headers.primaryIdr};
  ORC_TRY(OrcParseSliceHeader(unit, headers.store, options, slice));
  // Recorded even if the slice is dropped below. An active SPS makes the next sample count as
  // started.
  headers.store.activeSpsId = slice.pps.seq_parameter_set_id;
  headers.primaryIdr = slice.header.IsIdr();

  started |= slice.header.Type() == kSliceI;
  if (!started || slice.header.redundant_pic_cnt != 0) return OrcOk;
  return AddToPicture(sample, slice, *headers.store.OrcParseFindSps(slice.pps.seq_parameter_set_id));
}

bool HasMoreSlicesThanMbs(const OrcCodedSample& sample) {
  ptrdiff_t slices = 0;
  for (const OrcCodedPicture& picture : sample.Pictures()) slices += std::ssize(picture.slices);
  // A slice has at least one macroblock, so both fields together cannot exceed the frame's count,
  // 8160 at 120 by 68. Without slices the front SPS may be stale and is not read.
  return slices > 0 && slices > sample.pictures.front().sps.FrameSizeInMbs();
}

}  // namespace

OrcStatus OrcDecHandleHeaderNal(std::span<const uint8_t> unit, OrcStreamHeaders& headers) {
  switch (NalTypeOf(unit)) {
    case kNalSps:
      return headers.store.OrcDecHandleSpsNal(unit);
    case kNalPps:
      return headers.store.OrcDecHandlePpsNal(unit);
    case kNalSei:
      OrcParseSei(unit, headers.store, headers.sei);
      return OrcOk;
    default:
      return OrcOk;
  }
}

OrcStatus OrcApiDecodeDispatchNals(OrcNalList& units, bool auxiliary, OrcStreamHeaders& headers,
                                   OrcCodedSample& sample) {
  sample.pictureCount = 0;
  sample.sliceStatus = OrcOk;
  sample.ppsByteSum = 0;
  headers.sei.noiseTag = {};

  OrcStatus status = OrcOk;
  bool started = headers.store.activeSpsId.has_value();
  for (const std::span<const uint8_t> unit : units.Units()) {
    const OrcNalType type = NalTypeOf(unit);
    if (IsWantedSlice(type, auxiliary)) {
      KeepFirstFailure(sample.sliceStatus, OrcDecHandleSliceNal(unit, started, headers, sample));
      continue;
    }
    KeepFirstFailure(status, OrcDecHandleHeaderNal(unit, headers));
    // An SPS is a starting point by itself, an SEI message only once a slice has activated an SPS.
    started |= type == kNalSps || (type == kNalSei && headers.store.activeSpsId);
    // Adds up all bytes of the PPS units, even of one that failed to parse; the unsigned sum
    // wraps.
    if (type == kNalPps) sample.ppsByteSum = std::accumulate(unit.begin(), unit.end(), sample.ppsByteSum);
  }
  if (HasMoreSlicesThanMbs(sample)) KeepFirstFailure(status, OrcErrBadData);
  return status;
}

}  // namespace orcane
