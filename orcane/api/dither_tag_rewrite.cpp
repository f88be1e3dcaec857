/*
 * Finds dither tags in a compressed sample by their UUIDs and, depending on the mode, reports
 * them, drops them or puts the caller's in. The sample is copied and split, and one pass over its
 * units in order builds the new sample, each unit with a fresh prefix. Control tags are cleared in
 * that copy, so the caller's bytes stay unchanged.
 */
#include "orcane/api/dither_tag_rewrite.h"

#include <algorithm>
#include <array>

#include "orcane/common/nal_list.h"
#include "orcane/common/nal_writer.h"

namespace orcane {
namespace {

// The byte after the UUID, wherever in an SEI unit that stands; or null.
uint8_t* FindTagValue(std::span<uint8_t> unit, const OrcUuid& uuid) {
  if (NalTypeOf(unit) != kNalSei) return nullptr;
  const auto found = std::search(unit.begin(), unit.end(), uuid.begin(), uuid.end());
  // The value needs a byte of its own after the UUID, so a unit that ends with the UUID has no
  // tag. If the search fails, the distance is 0 and the result is null as well.
  return unit.end() - found > std::ssize(uuid) ? &found[uuid.size()] : nullptr;
}

void AppendUnit(std::vector<uint8_t>& sample, std::span<const uint8_t> unit, OrcNalFormat format) {
  std::array<uint8_t, 4> prefix{};
  sample.insert(sample.end(), prefix.begin(), prefix.begin() + OrcNalWritePrefix(prefix.data(), unit.size(), format));
  sample.insert(sample.end(), unit.begin(), unit.end());
}

OrcStatus AppendTag(OrcTagRewrite& rewrite, OrcNalFormat format) {
  // The caller need not set `present`, as the tag is written in any case.
  rewrite.tag.present = true;
  const size_t at = rewrite.sample.size();
  rewrite.sample.resize(at + kDitherTagSize);
  return OrcSeiBuildDitherTag(rewrite.tag, &rewrite.sample[at], format);
}

OrcStatus Rewrite(OrcTagRewriteMode mode, OrcNalList& units, OrcNalFormat format, OrcTagRewrite& rewrite) {
  const bool replace = mode == OrcTagRewriteMode::kReplace;
  for (const std::span<uint8_t> unit : units.Units()) {
    // Of two tags in one unit only the first is seen.
    const uint8_t* noise = FindTagValue(unit, kDitherNoiseUuid);
    uint8_t* control = replace ? FindTagValue(unit, kDitherControlUuid) : nullptr;
    // Whichever tag comes first settles the unit. A control tag is zeroed and its unit kept, while
    // a noise tag takes the whole unit out.
    if (control && (!noise || control < noise)) {
      *control = 0;
    } else if (noise) {
      if (!replace) rewrite.tag = {true, *noise};
      continue;
    }
    // A picture may have several IDR slices, but the tag goes in once, ahead of the first. Without
    // an IDR slice none is added, and idrSeen tells the caller so.
    if (NalTypeOf(unit) == kNalIdrSlice && !rewrite.idrSeen) {
      rewrite.idrSeen = true;
      if (replace) ORC_TRY(AppendTag(rewrite, format));
    }
    if (mode != OrcTagRewriteMode::kExtract && !unit.empty()) AppendUnit(rewrite.sample, unit, format);
  }
  return OrcOk;
}

}  // namespace

OrcStatus OrcApiDitherTagRewrite(OrcTagRewriteMode mode, std::span<const uint8_t> sample, OrcNalFormat format,
                                 int frameSizeInMbs, OrcTagRewrite& rewrite) {
  if (format != OrcNalFormat::kAnnexB && format != OrcNalFormat::kLength4) return OrcErrBadData;
  // The tag is not reset: kReplace reads the caller's from it, and in the other modes it keeps its
  // old value if the sample has none.
  rewrite.idrSeen = false;
  rewrite.sample.clear();
  const OrcStatus status = CatchNoMemory([&] {
    std::vector<uint8_t> copy(sample.begin(), sample.end());
    OrcNalList units;
    ORC_TRY(OrcNalSplit(units, copy, format, kMaxSampleBytesPerMb * frameSizeInMbs, OrcSimdLevel()));
    return units.count == 0 ? OrcErrBadData : Rewrite(mode, units, format, rewrite);
  });
  return status == OrcErrNoMemory ? OrcErrBadData : status;
}

}  // namespace orcane
