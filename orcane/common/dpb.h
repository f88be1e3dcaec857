// The decoded picture buffer, which the encoder uses as its frame store: a ring of GOPs, each opened by an IDR picture
// or a reset of the marking. Pictures enter the input GOP and are shown, or coded, from the output GOP. References
// never reach from one GOP into another. Nothing here locks: one thread at a time works on a buffer.

#pragma once

#include <array>
#include <optional>

#include "orcane/common/marking.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/common/picture.h"

namespace orcane {

inline constexpr int kGopRingSize = 30;
inline constexpr int kMaxGopPictures = 68;

// Every listed picture has `heldByDpb` set until a release takes it off the list.
struct OrcDpbGop {
  int count = 0;
  std::array<OrcPicture*, kMaxGopPictures> pictures{};
  int prevRefFrameNum = 0;

  OrcPictureSpan Pictures() const { return {pictures.data(), static_cast<size_t>(count)}; }
};

// The encoder's memory_management_control_operation 1 for the picture being coded.
struct OrcUnmarkCommand {
  int difference_of_pic_nums_minus1 = 0;
  int frameNumWrap = 0;  // of the frame that it names
};

struct OrcDpb {
  OrcDpb() = default;
  OrcDpb(const OrcDpb&) = delete;

  int refLimit = 0;     // num_ref_frames
  int maxFrameNum = 0;  // MaxFrameNum
  int lastRefFrameNum = 0;
  std::array<OrcDpbGop, kGopRingSize> gops;
  OrcDpbGop* inputGop = nullptr;  // both are null before the first picture
  OrcDpbGop* outputGop = nullptr;
  std::optional<OrcUnmarkCommand> explicitMarking;  // replaces the next sliding window
};

// Releases every picture and empties the ring.
void OrcDpbResetGops(OrcDpb& dpb);

// An empty ring for pictures of the sequence.
void OrcDpbCreate(const OrcSps& sps, OrcDpb& dpb);

// The record after `gop` in the ring; the first for null.
OrcDpbGop* OrcDpbGopNext(OrcDpb& dpb, const OrcDpbGop* gop);

// The first GOP after `from` that has a picture to output, but no later one than `limit`.
OrcDpbGop* OrcDpbNextPendingGop(OrcDpb& dpb, const OrcDpbGop* from, const OrcDpbGop* limit);

// Opens a new input GOP for an IDR picture or the first picture. A full ring gives up its oldest GOP.
void OrcDpbStartGop(bool isIdr, OrcDpb& dpb);

// Appends to the input GOP. A full GOP first loses all that is no reference; OrcErrBadData when it is still full.
[[nodiscard]] OrcStatus OrcDpbGopAddPicture(OrcPicture& picture, OrcDpb& dpb);

// Takes the picture off the GOP's list, if it is there.
void OrcDpbGopRemovePicture(OrcPicture& picture, OrcDpbGop& gop);

bool OrcDpbGopHasUnoutput(const OrcDpbGop& gop);

// Whether a picture is neither complete nor being coded.
bool OrcDpbGopHasPending(const OrcDpbGop& gop);

enum class OrcRelease {
  kFinished,  // output and no longer a reference
  kAll,
};

void OrcDpbReleasePictures(OrcRelease which, OrcDpbGop& gop);

// Releases every picture that is no reference, whether it has been output or not.
void OrcDpbReleaseNonRefs(OrcDpbGop& gop);

// After each complete picture: moves on from an output GOP that has nothing left to show, applies the explicit marking
// or else the sliding window, and releases what is finished. Returns the sliding window's status.
OrcStatus OrcDpbUpdateAfterPicture(OrcDpb& dpb);

// Moves on from an output GOP, other than the input GOP, that has nothing left to show.
void OrcDpbAdvanceOutputGop(OrcDpb& dpb);

// The decoder's start of a picture: every GOP but the input GOP loses its references and what it has shown.
void OrcDpbRetireOldGops(OrcDpb& dpb);

}  // namespace orcane
