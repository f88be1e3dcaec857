// Which picture is shown next. A picture may be shown as soon as it is complete: nothing waits for reordering.

#pragma once

#include <cstdint>

#include "orcane/common/dpb.h"
#include "orcane/decoder/pictures/decoded_picture.h"

namespace orcane {

inline constexpr OrcStatus OrcErrBufferNotStarted = -12351;

// The picture with the smallest order count in the oldest GOP that has any left to show, if it is complete.
// The caller sets its `outputDone`.
OrcDecodedPicture* OrcDpbNextOutput(OrcDpb& dpb, bool auxiliary);

// The newest picture from that sample, shown or not; or null.
OrcDecodedPicture* OrcDpbFindBySampleId(OrcDpb& dpb, uint32_t sampleId, bool auxiliary);

// Whether the picture's sample is more than 40 away from `sampleId`.
bool IsStale(const OrcPicture& picture, uint32_t sampleId);

// Gives up showing the stale pictures of the GOPs before the input GOP, and those that are alone in theirs; or, when
// these GOPs have nothing to show, the stale pictures of the input GOP.
OrcStatus OrcDpbFlushOutputGops(OrcDpb& dpb, uint32_t sampleId);

// Lets the picture from that sample be shown again, and returns it; or null.
OrcDecodedPicture* BufMgtReinstate(OrcDpb& dpb, uint32_t sampleId);

// Empties the input GOP and the output GOP.
void OrcDpbReleaseAll(OrcDpb& dpb);

}  // namespace orcane
