// Taking the dither-noise tag out of a compressed sample, and putting it back.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orcane/common/dither_tag.h"

namespace orcane {

enum class OrcTagRewriteMode {
  kExtract,  // only report the tag
  kRemove,   // report it, and write the sample without it
  kReplace,  // write the sample with the caller's tag before its first IDR slice, and its control tags set to nothing
};

struct OrcTagRewrite {
  OrcDitherNoiseTag tag;  // the last one found; with kReplace, the caller's
  bool idrSeen = false;
  std::vector<uint8_t> sample;  // rewritten, unless the mode is kExtract
};

// For the formats kAnnexB and kLength4; OrcErrBadData for any other, for a sample without units, and when
// memory runs out.
[[nodiscard]] OrcStatus OrcApiDitherTagRewrite(OrcTagRewriteMode mode, std::span<const uint8_t> sample,
                                               OrcNalFormat format, int frameSizeInMbs, OrcTagRewrite& rewrite);

}  // namespace orcane
