// Creation, and the parameter sets that come from outside the stream.

#include "orcane/api/decoder.h"

#include <algorithm>

#include "orcane/api/decoder_handle.h"
#include "orcane/common/mode_word.h"
#include "orcane/decoder/syntax/param_set_parser.h"
#include "orcane/os/cpu.h"

namespace orcane {
namespace {

// Hands `parse` a copy of the unit that the bit reader may run over.
template <class Parse>
OrcStatus WithPadding(std::span<const uint8_t> unit, Parse parse) {
  // The parser may read up to kBitReaderPadding bytes past the unit, so the tail is allocated and
  // zeroed. The span passed on still has the unit's own length, and it dies with this call, so
  // `parse` must not keep it.
  OrcBuffer<uint8_t> copy;
  ORC_TRY(copy.AllocateCleared(unit.size() + kBitReaderPadding));
  std::copy(unit.begin(), unit.end(), copy.begin());
  return parse(copy.span().first(unit.size()));
}

// A list may also hold messages. Units of any other type are skipped.
OrcStatus ParseList(const OrcParameterSets::Units& units, OrcNalType type, OrcStreamHeaders& headers) {
  for (const std::vector<uint8_t>& unit : units) {
    if (NalTypeOf(unit) != type && NalTypeOf(unit) != kNalSei) continue;
    ORC_TRY(WithPadding(unit, [&](std::span<const uint8_t> padded) { return OrcDecHandleHeaderNal(padded, headers); }));
  }
  return OrcOk;
}

// Fills `headers` step by step, so a failure can leave it half filled; callers therefore pass
// headers that no running decoder uses yet. On success there is at least one SPS.
OrcStatus OrcApiDecoderParseAvcC(const OrcParameterSets& sets, OrcStreamHeaders& headers) {
  ORC_TRY(ParseList(sets.sps, kNalSps, headers));
  const size_t spsCount = headers.store.SequenceSets().size();
  // Reached with OrcOk when the list was empty or held only skipped units or messages.
  if (spsCount == 0) return OrcErrBadData;
  // One extension is accepted beside a single SPS, none beside several: two SPS and one extension
  // give 1 > 0 and fail. The extensions are only counted, not parsed.
  if (sets.spsExtensions.size() > (spsCount == 1 ? 1 : 0)) return OrcErrFormat;
  return ParseList(sets.pps, kNalPps, headers);
}

bool IsSameKindOfSequence(const OrcSps& a, const OrcSps& b) {
  return a.profile_idc == b.profile_idc && a.level_idc == b.level_idc && HaveSameFrameSize(a, b) &&
         a.frame_mbs_only_flag == b.frame_mbs_only_flag;
}

}  // namespace

OrcStatus OrcApiDecoderCreate(OrcDecoderPtr& decoder, const OrcParameterSets& sets, const OrcDecoderOptions& options) {
  // The old decoder goes first, so after a failure the caller holds null.
  decoder.reset();
  std::unique_ptr<OrcDecoder> created = OrcMakeUnique<OrcDecoder>(OrcSimdLevel());
  if (!created) return OrcErrNoMemory;
  created->options = options;
  ORC_TRY(OrcApiDecoderParseAvcC(sets, created->headers));

  // The clamp covers both sources: 0 on a machine with 96 processors gives 64, and -3 gives 1.
  const int threads = options.threads == 0 ? OrcOsProcessorCount() : options.threads;
  ORC_TRY(created->driver.Create(created->FirstSps(), {.threads = std::clamp(threads, 1, kMaxDecoderThreads),
                                                       .initialPictures = std::max(options.initialPictures, 1),
                                                       .frameRate = options.frameRate,
                                                       .simd = created->simd}));
  OrcPreModeWordSetLow(0);
  // Ownership moves to a pointer with another deleter; until here an early return frees the
  // decoder.
  decoder.reset(created.release());
  return OrcOk;
}

void OrcApiDecoderDestroy(OrcDecoder* decoder) { delete decoder; }

OrcStatus OrcApiParseSpsGeometry(std::span<const uint8_t> unit, OrcPicGeometry& geometry) {
  return WithPadding(unit,
                     [&geometry](std::span<const uint8_t> padded) { return OrcDecParseSpsOnly(padded, geometry); });
}

bool OrcApiDecoderParamSetsMatch(const OrcDecoder* decoder, const OrcParameterSets& sets) {
  if (!decoder) return true;
  const std::unique_ptr<OrcStreamHeaders> scratch = OrcMakeUnique<OrcStreamHeaders>();
  if (!scratch || OrcApiDecoderParseAvcC(sets, *scratch) != OrcOk) return false;
  const std::span<const OrcSps> ours = decoder->headers.store.SequenceSets();
  const std::span<const OrcSps> theirs = scratch->store.SequenceSets();
  // Compares pairwise by position, so a different count or order is a mismatch. PPS only have to
  // parse.
  return std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end(), IsSameKindOfSequence);
}

OrcStatus OrcApiDecoderAdoptParamSets(OrcDecoder& decoder, const OrcParameterSets& sets) {
  const std::unique_ptr<OrcStreamHeaders> scratch = OrcMakeUnique<OrcStreamHeaders>();
  if (!scratch) return OrcErrNoMemory;
  ORC_TRY(OrcApiDecoderParseAvcC(sets, *scratch));
  // front() relies on the parse above having refused an empty list. This check must precede Adopt,
  // which changes the live decoder.
  if (!HaveSameFrameSize(scratch->store.SequenceSets().front(), decoder.FirstSps())) return OrcErrBadData;
  decoder.headers.store.Adopt(scratch->store);
  return OrcOk;
}

}  // namespace orcane
